// The temporary file of one transfer: a short hidden name beside the target, kept in
// the journal from before anything bears it until it is renamed or removed.
#pragma once

#include "engine/SFTPTransfer.h"

#include <string>

namespace korvane {

// A name taken meanwhile is tried again under another; the random part makes that rare.
inline constexpr int TempNameTries = 4;

class TNotedTemporary {
public:
    TNotedTemporary(const TTemporaryNote& note, bool remote) : Note(note), Remote(remote) {}
    ~TNotedTemporary() { Forget(); }
    TNotedTemporary(const TNotedTemporary&) = delete;
    TNotedTemporary& operator=(const TNotedTemporary&) = delete;

    // A fresh name beside target, noted before anything bears it.
    const std::string& Pick(const std::string& target);
    void Forget();
    const std::string& Get() const { return Path; }
    // Left in the journal: the file may still exist where it cannot be removed now.
    void Release() { Path.clear(); }

private:
    const TTemporaryNote& Note;
    const bool Remote;
    std::string Path;
};

// Creates the local temporary file path (0600, never through a link) and locks
// it, so that a cleanup of another instance leaves it alone while it is written.
// -1 with errno set when it cannot.
int CreateLocalTemporary(const std::string& path);

// The same under a fresh name beside target, picked and noted through temp; -1 with
// errno set when none could be made.
int CreateLocalTemporary(TNotedTemporary& temp, const std::string& target);

} // namespace korvane
