// Leftovers of killed programs. A program killed while saving leaves its temporary
// "<file>.tmp-XXXXXX" beside the file (see WriteFileAtomically); each program clears
// its own at start. A transfer killed mid-way leaves its ".korvane-XXXXXX" beside its
// target, anywhere: a journal in the config folder names them while they exist.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// Removes from folder the temporaries of the given file names: regular files named
// "<name>.tmp-" and six characters of mkstemp's alphabet, owned by this user, that no
// running save holds. Other files are left alone. Returns how many were removed; a
// folder that cannot be read removes nothing.
int RemoveStaleTemporaries(const std::string& folder, const std::vector<std::string>& names);

// Temporary names of transfers: short and hidden, so that they fit in any folder
// whatever the length of the target's name, and recognisable, so that those of a
// killed transfer are told from the user's files.
inline constexpr std::string_view TransferTempPrefix = ".korvane-";
// The prefix and six random letters and digits.
std::string RandomTransferTempName();
bool IsTransferTempName(std::string_view name);

// A temporary file of a transfer, on this machine or on a server.
struct TTransferTemporary {
    bool Remote = false;
    std::string Host; // remote: "login@host:port"
    std::string Path;
};

// This process's transfer temporaries while they may exist, in
// "transfers-PID-START-N@HOST.journal" of the config folder (written atomically, 0600;
// removed when empty). Safe to use from several threads. A journal that cannot
// be written only costs the cleanup after a kill.
class TTransferJournal {
public:
    explicit TTransferJournal(std::string folder);
    TTransferJournal(const TTransferJournal&) = delete;
    TTransferJournal& operator=(const TTransferJournal&) = delete;

    // made: the temporaries are about to be made (on disk when this returns), else gone.
    void Note(const std::vector<TTransferTemporary>& temporaries, bool made);
    const std::string& Path() const { return File; }
    const std::string& Folder() const { return ConfigFolder; }

private:
    void Write();

    std::string ConfigFolder;
    std::string File;
    std::mutex Lock;
    std::map<std::string, int> Lines; // an entry's line, and how often it is noted
};

struct TTransferCleanup {
    int Removed = 0;                            // local temporaries removed
    std::vector<TTransferTemporary> RemoteLeft; // on servers: left for a connection to them
};

// The journals of this machine's processes that are gone: their local temporaries are removed
// (only names of transfer temporaries, regular files of this user that nothing
// holds, never through a link); remote ones stay in their journal for
// TakeRemoteTemporaries. Journals of running processes are left alone.
TTransferCleanup RemoveKilledTransfers(const std::string& folder);

// Drops the remote temporaries of host from the journals of gone processes
// (removing journals left empty); returns their paths.
std::vector<std::string> TakeRemoteTemporaries(const std::string& folder, const std::string& host);

} // namespace korvane
