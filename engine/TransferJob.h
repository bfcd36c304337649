// One download or upload of files and folders (recursively) over an open SFTP
// session, on the session's worker thread: the entries are listed first, every
// name that exists at the target is put to the user, then the files move. Files
// and the folders made for them get the source's permission bits (without
// set-id and sticky bits); symbolic links inside an uploaded folder are skipped.
#pragma once

#include "engine/SFTPTransfer.h"

#include <cstdint>
#include <functional>
#include <libssh/sftp.h>
#include <string>
#include <vector>

namespace korvane {

enum class TTransferDirection { Download, Upload };

struct TTransferRequest {
    TTransferDirection Direction = TTransferDirection::Download;
    std::string SourceFolder; // remote for a download, local for an upload (local copy: both local)
    std::vector<std::string> Names; // entries of SourceFolder, as bytes
    std::string TargetFolder;       // local for a download, remote for an upload
};

enum class TConflictAnswer { Overwrite, Skip, Rename, Cancel };

struct TConflictQuestion {
    std::string Name;   // the existing entry's name
    std::string Target; // its path
    bool Folder = false;
    bool Local = false; // the target is on this machine (a download)
};

struct TConflictChoice {
    TConflictAnswer Answer = TConflictAnswer::Cancel;
    bool ApplyToAll = false; // the same answer for every later name of this transfer
};

struct TJobProgress {
    uint64_t BytesDone = 0, BytesTotal = 0;
    int FilesDone = 0, FilesTotal = 0;
    std::string Current; // the file being transferred
};

// Called on the worker thread.
struct TJobHooks {
    std::function<bool()> Cancelled;
    std::function<void(const TJobProgress&)> Progress;
    std::function<TConflictChoice(const TConflictQuestion&)> Ask; // waits for the answer
    TTemporaryNote Temporaries;                                   // may be empty
};

struct TJobOutcome {
    int Code = 0;     // the first failure's (ErrorCancelled when cancelled), 0 when all went well
    std::string Text; // what failed, a line each
    int Failed = 0, Skipped = 0;
    bool Lost = false; // the session is gone or unusable
};

TJobOutcome RunTransferJob(sftp_session sftp, const TTransferRequest& request,
                           const TJobHooks& hooks);
// The same with both folders on this machine (a local shell tab): the entries are
// copied, each through a temporary name beside its target.
TJobOutcome RunLocalCopyJob(const TTransferRequest& request, const TJobHooks& hooks);

} // namespace korvane
