// Whole-file transfers over an open SFTP session, run on the client's worker
// thread: pipelined downloads into a local file and uploads that replace the
// remote file only once it arrived whole.
#pragma once

#include "engine/SFTPClient.h"

#include <cstdint>
#include <functional>
#include <libssh/sftp.h>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

struct TTransferResult {
    int Code = 0; // 0, TSFTPErrorCode or TEngineErrorCode
    std::string Text;
    bool Lost = false; // the connection is gone
};

// Told of temporary files before they are made (made = true) and once they are
// renamed or removed (false): a journal of them lets a later start find those of
// a transfer that was killed. remote: the paths are on the server.
using TTemporaryNote =
    std::function<void(const std::vector<std::string>& paths, bool remote, bool made)>;

struct TTransferCallbacks {
    std::function<void(uint64_t position, uint64_t total)> Progress;
    std::function<bool()> Cancelled;
    TTemporaryNote Temporaries; // may be empty
};

// Downloads remotePath into localPath (written under a temporary name beside it,
// then renamed over it). The new file gets mode, else it stays private (0600).
// On success stamp holds the remote size and modification time.
TTransferResult DownloadFile(sftp_session sftp, const std::string& remotePath,
                             const std::string& localPath, const TTransferCallbacks& callbacks,
                             TSFTPClient::TRemoteStamp& stamp,
                             std::optional<uint32_t> mode = std::nullopt);

// The permissions an upload gives the file it writes.
struct TUploadModes {
    bool NewFileLocal = true;   // a new file: the local file's, else what the server's umask gives
    bool ExistingLocal = false; // an existing file: the local file's, else its own
    // On the server's disk before the rename (a saved document); without it the rename
    // alone still keeps a torn file from the real name.
    bool Sync = true;
};

// Uploads localPath to a temporary name beside remotePath and renames it over
// remotePath when complete. A large file is written through a second SFTP
// channel of the same session as well, driven from the calling thread too.
TTransferResult UploadFile(sftp_session sftp, const std::string& localPath,
                           const std::string& remotePath, const TTransferCallbacks& callbacks,
                           const TUploadModes& modes = {});

// The remote file's size and modification time; Valid is false when it cannot be read.
TSFTPClient::TRemoteStamp RemoteStamp(sftp_session sftp, const std::string& remotePath);

} // namespace korvane
