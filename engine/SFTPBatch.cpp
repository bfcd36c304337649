#include "engine/SFTPBatch.h"

#include "engine/SFTPResults.h"
#include "engine/SFTPWire.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <unordered_map>

namespace korvane {

namespace {

// Files open at once: enough to keep the server busy on loopback, few enough
// for its handle limit (OpenSSH allows 100 per session).
constexpr std::size_t FilesInFlight = 48;
static_assert(BatchFileBytes <= 64 * 1024);

enum class TStep { Opening, Reading, Closing };

struct TSlot {
    std::size_t Index = 0;
    TStep Step = TStep::Opening;
    std::string Handle;
    TTransferResult Result;
    bool WrongSize = false;
};

// Writes data beside path and renames it over path.
TTransferResult WriteLocal(const std::string& path, const std::string& data) {
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return LocalFailure("Cannot create " + temp, errno);
    const bool written = ::write(fd, data.data(), data.size()) == ssize_t(data.size());
    const int error = errno;
    if (::close(fd) != 0 || !written || ::rename(temp.c_str(), path.c_str()) != 0) {
        const int why = written ? errno : error;
        ::unlink(temp.c_str());
        return LocalFailure("Cannot write " + path, why);
    }
    return {};
}

} // namespace

TTransferResult DownloadSmallFiles(
    sftp_session sftp, const std::vector<TBatchFile>& files, const std::function<bool()>& cancelled,
    const std::function<void(std::size_t index, const TTransferResult& result, bool wrongSize)>&
        fileDone) {
    TSFTPWire wire(sftp, cancelled);
    std::unordered_map<uint32_t, TSlot> pending; // by the id of the request in flight
    std::size_t next = 0;
    bool stopping = false;

    // Each step sends the file's next request under a new id.
    auto send = [&](TSlot slot, uint32_t id) {
        if (id == 0) return false;
        pending.emplace(id, std::move(slot));
        return true;
    };
    for (;;) {
        while (!stopping && pending.size() < FilesInFlight && next < files.size()) {
            if (cancelled && cancelled()) {
                stopping = true;
                break;
            }
            TSlot slot;
            slot.Index = next++;
            if (!send(std::move(slot), wire.Open(files[next - 1].Remote, SSH_FXF_READ)))
                return LostResult();
        }
        if (pending.empty()) break;
        TSFTPWire::TReply reply;
        if (!wire.Next(reply)) return WireFailure(wire);
        const auto it = pending.find(reply.Id);
        if (it == pending.end())
            return ProtocolResult("The server answered a request that was not made.");
        TSlot slot = std::move(it->second);
        pending.erase(it);
        const TBatchFile& file = files[slot.Index];

        switch (slot.Step) {
        case TStep::Opening:
            if (reply.Type == SSH_FXP_HANDLE) {
                slot.Handle = reply.Data;
                slot.Step = TStep::Reading;
                // One request covers the file: a shorter answer is its end.
                if (!send(std::move(slot), wire.Read(reply.Data, 0, uint32_t(BatchFileBytes))))
                    return LostResult();
            } else if (reply.Type == SSH_FXP_STATUS) {
                fileDone(slot.Index, RemoteRefusal(reply, "Cannot open " + file.Remote), false);
            } else {
                return ProtocolResult("Unexpected SFTP reply to an open.");
            }
            continue;
        case TStep::Reading:
            if (reply.Type == SSH_FXP_DATA) {
                if (reply.Data.size() != file.Size || reply.Data.size() == BatchFileBytes)
                    slot.WrongSize = true;
                else
                    slot.Result = WriteLocal(file.Local, reply.Data);
            } else if (reply.Type == SSH_FXP_STATUS && reply.Status == SSH_FX_EOF) {
                if (file.Size != 0)
                    slot.WrongSize = true;
                else
                    slot.Result = WriteLocal(file.Local, {});
            } else if (reply.Type == SSH_FXP_STATUS) {
                slot.Result = RemoteRefusal(reply, "Cannot read " + file.Remote);
            } else {
                return ProtocolResult("Unexpected SFTP reply to a read.");
            }
            slot.Step = TStep::Closing;
            {
                const uint32_t id = wire.Close(slot.Handle);
                if (!send(std::move(slot), id)) return LostResult();
            }
            continue;
        case TStep::Closing:
            // A refused close of a file only read loses nothing.
            if (reply.Type != SSH_FXP_STATUS)
                return ProtocolResult("Unexpected SFTP reply to a close.");
            fileDone(slot.Index, slot.Result, slot.WrongSize);
            continue;
        }
    }
    if (stopping) return CancelledResult(true);
    return {};
}

} // namespace korvane
