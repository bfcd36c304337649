// Many small files downloaded at once: a file costs three round trips (open,
// read, close), so they are overlapped across files, with many requests in
// flight on one session.
#pragma once

#include "engine/SFTPTransfer.h"

#include <cstdint>
#include <functional>
#include <libssh/sftp.h>
#include <string>
#include <vector>

namespace korvane {

struct TBatchFile {
    std::string Remote, Local;
    uint64_t Size = 0; // as listed; at most BatchFileBytes
    uint32_t Mode = 0; // the local file's permissions
};

// Files up to this size are read with one request.
inline constexpr uint64_t BatchFileBytes = 32 * 1024;

// Each file is written under a temporary name beside its local name and renamed
// over it when whole; temporaries are told in groups, ahead of their files.
// fileDone(index, result) follows every file, on the calling thread; a file
// whose size is no longer the listed one reports wrongSize = true and is left
// for a whole-file download. The result ends the batch early only for a lost
// connection, a protocol fault or a cancel (files not started are left out).
TTransferResult DownloadSmallFiles(
    sftp_session sftp, const std::vector<TBatchFile>& files, const std::function<bool()>& cancelled,
    const std::function<void(std::size_t index, const TTransferResult& result, bool wrongSize)>&
        fileDone,
    const TTemporaryNote& temporaries = {});

} // namespace korvane
