// The ordered list of saved connections and its file conn.ini. A connection is
// named everywhere by its index in this list.
#pragma once

#include "config/PasswordKeeper.h"
#include "config/SSHConnection.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class TSSHConnectionList {
public:
    // A reader stops adding records here: no real list comes near it, and a
    // hostile file of bare headers must not exhaust memory.
    static constexpr int MaxConnections = 100000;

    // Appends a record with the defaults and returns its index.
    int Add();
    // Removes the entry; later entries move down. A panel may still hold the record.
    void Delete(int index);
    int Count() const { return static_cast<int>(Items.size()); }
    // nullptr when index is out of range.
    [[nodiscard]] std::shared_ptr<TSSHConnection> Item(int index) const;
    // Puts a record (typically the one a panel worked on) at index; ignored out of range.
    void SetItem(int index, std::shared_ptr<TSSHConnection> record);

    // A missing file leaves the list as it is; an existing file that cannot be
    // read throws TFileError and also leaves the list as it is.
    void LoadFromFile(const std::string& path);
    // Writes the whole file atomically with mode 0600, after the password keeper (when
    // there is one) has taken or given back each record's password. Throws TFileError.
    void SaveToFile(const std::string& path) const;

    // Shared with the settings and whoever made it; none keeps every password scrambled
    // in the file.
    void SetPasswordKeeper(std::shared_ptr<IPasswordKeeper> keeper) { Keeper = std::move(keeper); }
    [[nodiscard]] IPasswordKeeper* PasswordKeeper() const { return Keeper.get(); }

    // The reader (replacing every entry) and writer on text, as the file holds it.
    void LoadFromText(std::string_view text);
    std::string ToText() const;

private:
    std::vector<std::shared_ptr<TSSHConnection>> Items;
    std::shared_ptr<IPasswordKeeper> Keeper;
};

} // namespace korvane
