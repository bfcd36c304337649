#include "engine/SFTPBatch.h"

#include "engine/SFTPResults.h"
#include "engine/SFTPWire.h"
#include "engine/TransferNames.h"
#include "engine/TransferTemporary.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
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

// Temporary names picked ahead for a group of files and told in one note: a
// journal write per file would cost more than the file.
constexpr std::size_t FilesPerNote = 256;

class TGroupNotes {
public:
    TGroupNotes(const std::vector<TBatchFile>& files, const TTemporaryNote& note)
        : Files(files), Note(note), Temps(files.size()),
          Left((files.size() + FilesPerNote - 1) / FilesPerNote) {}
    ~TGroupNotes() {
        for (std::size_t group = 0; group < Left.size(); ++group)
            if (Left[group] > 0) Tell(group, false);
    }
    TGroupNotes(const TGroupNotes&) = delete;
    TGroupNotes& operator=(const TGroupNotes&) = delete;

    // The file's temporary name; the first file of a group names the whole group.
    const std::string& Temp(std::size_t index) {
        const std::size_t group = index / FilesPerNote;
        if (Left[group] == 0 && index % FilesPerNote == 0) {
            const std::size_t end = std::min(Files.size(), index + FilesPerNote);
            for (std::size_t i = index; i < end; ++i)
                Temps[i] = TempPathBeside(Files[i].Local);
            Left[group] = end - index;
            Tell(group, true);
        }
        return Temps[index];
    }
    // The file's temporary is gone (renamed or removed, or never made).
    void Done(std::size_t index) {
        const std::size_t group = index / FilesPerNote;
        if (Left[group] > 0 && --Left[group] == 0) Tell(group, false);
    }

private:
    void Tell(std::size_t group, bool made) {
        if (!Note) return;
        const std::size_t begin = group * FilesPerNote;
        const std::size_t end = std::min(Files.size(), begin + FilesPerNote);
        Note({Temps.begin() + std::ptrdiff_t(begin), Temps.begin() + std::ptrdiff_t(end)}, false,
             made);
    }

    const std::vector<TBatchFile>& Files;
    const TTemporaryNote& Note;
    std::vector<std::string> Temps;
    std::vector<std::size_t> Left; // files of each group whose temporary may still exist
};

// Writes data to temp and renames it over path.
TTransferResult WriteLocal(const std::string& path, const std::string& temp, uint32_t mode,
                           const std::string& data) {
    const int fd = CreateLocalTemporary(temp);
    if (fd < 0) return LocalFailure("Cannot create " + temp, errno);
    bool written = ::write(fd, data.data(), data.size()) == ssize_t(data.size());
    int error = errno;
    if (written && ::fchmod(fd, mode_t(mode & 0777)) != 0) {
        written = false;
        error = errno;
    }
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
        fileDone,
    const TTemporaryNote& temporaries) {
    TSFTPWire wire(sftp, cancelled);
    TGroupNotes notes(files, temporaries);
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
            notes.Temp(slot.Index);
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
                notes.Done(slot.Index);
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
                    slot.Result =
                        WriteLocal(file.Local, notes.Temp(slot.Index), file.Mode, reply.Data);
            } else if (reply.Type == SSH_FXP_STATUS && reply.Status == SSH_FX_EOF) {
                if (file.Size != 0)
                    slot.WrongSize = true;
                else
                    slot.Result = WriteLocal(file.Local, notes.Temp(slot.Index), file.Mode, {});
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
            notes.Done(slot.Index);
            fileDone(slot.Index, slot.Result, slot.WrongSize);
            continue;
        }
    }
    if (stopping) return CancelledResult(true);
    return {};
}

} // namespace korvane
