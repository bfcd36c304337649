#include "engine/SFTPTransfer.h"

#include "engine/EngineErrors.h"
#include "engine/SFTPResults.h"
#include "engine/SFTPWire.h"
#include "engine/TransferNames.h"
#include "engine/TransferTemporary.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libssh/libssh.h>
#include <optional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace korvane {

namespace {

// Requests of at most 64 KiB unless the server tells its limits: OpenSSH's
// server caps a read at 256 KiB less headers and drops the connection on
// larger writes. Depths measured on loopback: more in flight gains nothing and
// costs memory on both sides.
constexpr uint32_t ReadChunkBytes = 32 * 1024;
constexpr std::size_t ReadsInFlight = 16;
constexpr uint32_t WriteChunkBytes = 64 * 1024;
constexpr std::size_t WritesInFlight = 16;
// Where the server allows them, larger requests cut the CPU time of a large
// file on both ends by a sixth (writes of up to 256 KiB) to a quarter (reads of
// 128 KiB). A few in flight keep client, server and its file access busy; more
// only pile up in the server's buffers.
constexpr uint32_t LargeWriteChunkBytes = 256 * 1024;
constexpr std::size_t LargeWriteBytesInFlight = 768 * 1024;
constexpr uint32_t LargeReadChunkBytes = 128 * 1024;
constexpr std::size_t LargeReadBytesInFlight = 512 * 1024;
// The wire takes a longer reply for a stream out of step.
static_assert(LargeReadChunkBytes <= 256 * 1024);
// Files from this size on are written through two channels at once.
constexpr uint64_t SplitBytes = 16 * 1024 * 1024;
// Progress events at most once per this many bytes (and at start and end),
// so that a large file does not flood the owner's queue.
constexpr uint64_t ProgressStepBytes = 1024 * 1024;
// Fresh temporary names tried when one is taken (by chance, one in 62^6).
constexpr const char* FsyncExtension = "fsync@openssh.com";
constexpr const char* PosixRenameExtension = "posix-rename@openssh.com";

// How a file is cut into requests: the sizes every server takes, until the
// server's limits allow larger ones (fewer requests and replies for both ends
// to handle). The question goes beside the first requests, so no round trip is
// spent on it, and small files do without.
class TRequestPlan {
public:
    explicit TRequestPlan(bool reads)
        : ChunkBytes(reads ? ReadChunkBytes : WriteChunkBytes),
          InFlight(reads ? ReadsInFlight : WritesInFlight), Reads(reads) {}

    // False when the channel failed.
    bool Ask(TSFTPWire& wire, sftp_session sftp, uint64_t size) {
        if (size <= ChunkBytes || !sftp_extension_supported(sftp, TSFTPWire::LimitsExtension, "1"))
            return true;
        QuestionId = wire.Limits();
        return QuestionId != 0;
    }
    bool Awaited() const { return QuestionId != 0; }

    // Takes the reply when it answers the question; a refusal keeps the sizes.
    bool Take(const TSFTPWire::TReply& reply, std::size_t handleBytes) {
        if (QuestionId == 0 || reply.Id != QuestionId) return false;
        QuestionId = 0;
        TSFTPWire::TLimits limits;
        if (reply.Type != SSH_FXP_EXTENDED_REPLY || !TSFTPWire::ParseLimits(reply.Data, limits))
            return true;
        // 0 stands for no limit; a packet carries the handle, offset and lengths
        // beside the data.
        const uint64_t overhead = 64 + handleBytes;
        const uint64_t limit = Reads ? limits.ReadBytes : limits.WriteBytes;
        uint64_t chunk = Reads ? LargeReadChunkBytes : LargeWriteChunkBytes;
        if (limit != 0) chunk = std::min(chunk, limit);
        if (limits.PacketBytes != 0)
            chunk =
                std::min(chunk, limits.PacketBytes > overhead ? limits.PacketBytes - overhead : 0);
        if (chunk > ChunkBytes) {
            ChunkBytes = uint32_t(chunk);
            InFlight = std::max<std::size_t>(
                2, (Reads ? LargeReadBytesInFlight : LargeWriteBytesInFlight) / chunk);
        }
        return true;
    }

    uint32_t ChunkBytes;
    std::size_t InFlight;

private:
    bool Reads;
    uint32_t QuestionId = 0;
};

enum class TNext { Stop, Planned, Answer };

// Reads the next reply and takes the request it answers out of pending, or hands it to
// the plan. Stop comes with the result to end the transfer on when the wire stopped or
// the reply answers nothing asked.
template <typename TRequest>
TNext NextAnswer(TSFTPWire& wire, TRequestPlan& plan, std::size_t handleBytes,
                 std::unordered_map<uint32_t, TRequest>& pending, TSFTPWire::TReply& reply,
                 TRequest& request, TTransferResult& stop) {
    if (!wire.Next(reply)) {
        stop = WireFailure(wire);
        return TNext::Stop;
    }
    if (plan.Take(reply, handleBytes)) return TNext::Planned;
    const auto it = pending.find(reply.Id);
    if (it == pending.end()) {
        stop = ProtocolResult("The server answered a request that was not made.");
        return TNext::Stop;
    }
    request = it->second;
    pending.erase(it);
    return TNext::Answer;
}

struct TAttributes {
    sftp_attributes Value;
    explicit TAttributes(sftp_attributes value) : Value(value) {}
    ~TAttributes() { sftp_attributes_free(Value); }
    TAttributes(const TAttributes&) = delete;
    TAttributes& operator=(const TAttributes&) = delete;
    explicit operator bool() const { return Value != nullptr; }
    sftp_attributes operator->() const { return Value; }
};

TSFTPClient::TRemoteStamp StampOf(sftp_attributes attributes) {
    TSFTPClient::TRemoteStamp stamp;
    stamp.Size = attributes->size;
    stamp.MTime = int64_t(attributes->mtime64 ? attributes->mtime64 : attributes->mtime);
    stamp.Valid = true;
    return stamp;
}

class TFd {
public:
    explicit TFd(int fd) : Fd(fd) {}
    ~TFd() {
        if (Fd >= 0) ::close(Fd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return Fd; }
    int Release() {
        const int fd = Fd;
        Fd = -1;
        return fd;
    }

private:
    int Fd;
};

// Positions only grow and never pass the total; events are thinned out.
class TProgress {
public:
    TProgress(const TTransferCallbacks& callbacks, uint64_t total)
        : Callbacks(callbacks), Total(total) {
        Post(0);
    }
    void Advance(uint64_t position) {
        Position = position;
        if (Position >= Posted + ProgressStepBytes) Post(Position);
    }
    void Finish() { Post(Position); }

private:
    void Post(uint64_t position) {
        if (position > Total) Total = position; // the file grew while it was read
        Posted = position;
        if (Callbacks.Progress) Callbacks.Progress(position, Total);
    }

    const TTransferCallbacks& Callbacks;
    uint64_t Total;
    uint64_t Position = 0;
    uint64_t Posted = 0;
};

bool IsCancelled(const TTransferCallbacks& callbacks) {
    return callbacks.Cancelled && callbacks.Cancelled();
}

struct TRange {
    uint64_t Offset;
    uint32_t Length;
};

// Reads the whole remote file into fd with requests in flight; offsets are
// ours, so a short read is followed by a request for the rest.
TTransferResult ReadInto(sftp_session sftp, sftp_file file, const std::string& remotePath, int fd,
                         uint64_t size, const TTransferCallbacks& callbacks) {
    TSFTPWire wire(sftp, callbacks.Cancelled);
    const std::string handle = TSFTPWire::Handle(file);
    TRequestPlan plan(true);
    if (!plan.Ask(wire, sftp, size)) return LostResult();
    std::unordered_map<uint32_t, TRange> pending;
    TProgress progress(callbacks, size);
    TTransferResult failed;
    uint64_t next = 0, received = 0, end = UINT64_MAX;
    bool eof = false;
    TSFTPWire::TReply reply; // one buffer for every reply

    auto ask = [&](uint64_t offset, uint32_t length) {
        const uint32_t id = wire.Read(handle, offset, length);
        if (id != 0) pending[id] = {offset, length};
        return id != 0;
    };
    for (;;) {
        // Past the known size one request at a time looks for the end (the file may have grown).
        while (failed.Code == 0 && !eof && pending.size() < plan.InFlight &&
               (next < size || pending.empty())) {
            if (!ask(next, plan.ChunkBytes)) return LostResult();
            next += plan.ChunkBytes;
        }
        if (pending.empty() && !plan.Awaited()) break;
        if (failed.Code == 0 && IsCancelled(callbacks)) failed = CancelledResult(true);
        TRange range{};
        TTransferResult stop;
        const TNext got = NextAnswer(wire, plan, handle.size(), pending, reply, range, stop);
        if (got == TNext::Stop) return stop;
        // Failed: drain what is in flight, keeping the session usable.
        if (got == TNext::Planned || failed.Code != 0) continue;
        if (reply.Type == SSH_FXP_DATA) {
            const std::size_t n = reply.Data.size();
            if (n == 0 || n > range.Length)
                return ProtocolResult("The server sent more data than was asked for.");
            if (::pwrite(fd, reply.Data.data(), n, off_t(range.Offset)) != ssize_t(n)) {
                failed = LocalFailure("Cannot write the local copy", errno);
                continue;
            }
            received += n;
            progress.Advance(received);
            if (n < range.Length && range.Offset + n < end &&
                !ask(range.Offset + n, uint32_t(range.Length - n)))
                return LostResult();
        } else if (reply.Type == SSH_FXP_STATUS && reply.Status == SSH_FX_EOF) {
            eof = true;
            end = std::min(end, range.Offset);
        } else if (reply.Type == SSH_FXP_STATUS) {
            failed = RemoteRefusal(reply, "Cannot read " + remotePath);
        } else {
            return ProtocolResult("Unexpected SFTP reply to a read.");
        }
    }
    if (failed.Code != 0) return failed;
    if (received != end)
        return {ErrorRemoteFile, remotePath + " changed while it was read.", false};
    progress.Finish();
    return {};
}

// One SFTP channel writing into the file: its own requests in flight and sizes.
struct TWriteLane {
    TWriteLane(sftp_session sftp, sftp_file file, const TTransferCallbacks& callbacks)
        : Sftp(sftp), Wire(sftp, callbacks.Cancelled), Handle(TSFTPWire::Handle(file)) {}
    bool Busy() const { return !Pending.empty() || Plan.Awaited(); }

    sftp_session Sftp;
    TSFTPWire Wire;
    std::string Handle;
    TRequestPlan Plan{false};
    std::unordered_map<uint32_t, uint32_t> Pending;
};

// Sends size bytes of fd with writes in flight on every lane, each taking the
// next range as it has room; a write is counted once confirmed. The lanes are
// channels of one session, driven from this thread alone.
TTransferResult WriteFrom(std::vector<TWriteLane*> lanes, const std::string& what, int fd,
                          uint64_t size, const TTransferCallbacks& callbacks) {
    for (TWriteLane* lane : lanes)
        if (!lane->Plan.Ask(lane->Wire, lane->Sftp, size)) return LostResult();
    TTransferResult failed;
    TProgress progress(callbacks, size);
    uint64_t sent = 0, confirmed = 0;
    std::vector<TSFTPWire*> wires;
    for (TWriteLane* lane : lanes)
        wires.push_back(&lane->Wire);
    std::size_t turn = 0;

    for (;;) {
        for (TWriteLane* lane : lanes) {
            while (failed.Code == 0 && lane->Pending.size() < lane->Plan.InFlight && sent < size) {
                if (IsCancelled(callbacks)) {
                    failed = CancelledResult(true);
                    break;
                }
                const auto want = uint32_t(std::min<uint64_t>(lane->Plan.ChunkBytes, size - sent));
                // Read into the request itself: one copy less of every byte.
                const ssize_t n =
                    ::pread(fd, lane->Wire.WriteSpace(lane->Handle, sent, want), want, off_t(sent));
                if (n <= 0) {
                    failed =
                        n == 0 ? TTransferResult{ErrorLocalFile,
                                                 "The local file shrank while it was sent.", false}
                               : LocalFailure("Cannot read the local file", errno);
                    break;
                }
                const uint32_t id = lane->Wire.SendWrite(uint32_t(n));
                if (id == 0) return LostResult();
                lane->Pending[id] = uint32_t(n);
                sent += uint64_t(n);
            }
        }
        std::size_t busy = 0, at = 0;
        for (std::size_t i = 0; i < lanes.size(); ++i)
            if (lanes[i]->Busy()) ++busy, at = i;
        if (busy == 0) break;
        if (busy > 1) {
            const int ready = TSFTPWire::NextReady(wires.data(), wires.size(), turn++);
            if (ready < 0) return WireFailure(*wires[0]);
            at = std::size_t(ready);
        }
        TWriteLane& lane = *lanes[at];
        TSFTPWire::TReply reply;
        uint32_t length = 0;
        TTransferResult stop;
        const TNext got =
            NextAnswer(lane.Wire, lane.Plan, lane.Handle.size(), lane.Pending, reply, length, stop);
        if (got == TNext::Stop) return stop;
        if (got == TNext::Planned || failed.Code != 0) continue;
        if (reply.Type != SSH_FXP_STATUS)
            return ProtocolResult("Unexpected SFTP reply to a write.");
        if (reply.Status != SSH_FX_OK) {
            failed = RemoteRefusal(reply, "Cannot write " + what);
            continue;
        }
        confirmed += length;
        progress.Advance(confirmed);
    }
    if (failed.Code != 0) return failed;
    progress.Finish();
    return {};
}

TTransferResult RenameOver(sftp_session sftp, const std::string& from, const std::string& to,
                           const TTransferCallbacks& callbacks) {
    if (sftp_extension_supported(sftp, PosixRenameExtension, "1")) {
        TSFTPWire wire(sftp, callbacks.Cancelled);
        const uint32_t id = wire.PosixRename(from, to);
        if (id == 0) return LostResult();
        TSFTPWire::TReply reply;
        if (!wire.Next(reply)) return WireFailure(wire);
        if (reply.Id != id || reply.Type != SSH_FXP_STATUS)
            return ProtocolResult("Unexpected SFTP reply to a rename.");
        if (reply.Status != SSH_FX_OK) return RemoteRefusal(reply, "Cannot replace " + to);
        return {};
    }
    // Without the extension a plain rename works only when the target is absent
    // (or the server replaces it); it never leaves a partial target either way.
    if (sftp_rename(sftp, from.c_str(), to.c_str()) < 0)
        return RemoteFailure(sftp, "Cannot replace " + to);
    return {};
}

// Once the session is unusable (replies out of step, or a dead line) it is dropped
// after the transfer. A close would wait for a reply that never comes, and on a
// dead line even sending it waits out the session's timeout: the connection is cut
// first, so the close only frees. Not ssh_disconnect: it frees the session's
// channels under the sftp sessions still held.
void CutConnection(sftp_session sftp) {
    const socket_t fd = ssh_get_fd(sftp->session);
    if (fd != SSH_INVALID_SOCKET) ::shutdown(fd, SHUT_RDWR);
}

int CloseRemote(sftp_session sftp, sftp_file file, bool sessionUnusable) {
    if (sessionUnusable) CutConnection(sftp);
    return sftp_close(file);
}

// A second SFTP channel of the same session with the file opened on it; the
// server gives it a process of its own.
struct TExtraChannel {
    sftp_session Sftp = nullptr;
    sftp_file File = nullptr;

    TExtraChannel() = default;
    TExtraChannel(const TExtraChannel&) = delete;
    TExtraChannel& operator=(const TExtraChannel&) = delete;
    ~TExtraChannel() {
        Close(true);
        Free();
    }

    // False leaves the transfer to the first channel alone.
    bool Open(sftp_session sftp, const std::string& path) {
        Sftp = sftp_new(sftp->session);
        if (Sftp && sftp_init(Sftp) == SSH_OK) File = sftp_open(Sftp, path.c_str(), O_WRONLY, 0);
        if (File) return true;
        Free();
        return false;
    }
    // Negative when the server refused to close the file.
    int Close(bool sessionUnusable) {
        if (!File) return 0;
        const int closed = CloseRemote(Sftp, File, sessionUnusable);
        File = nullptr;
        return closed;
    }
    void Free() {
        if (Sftp) sftp_free(Sftp);
        Sftp = nullptr;
    }
};

} // namespace

TTransferResult DownloadFile(sftp_session sftp, const std::string& remotePath,
                             const std::string& localPath, const TTransferCallbacks& callbacks,
                             TSFTPClient::TRemoteStamp& stamp, std::optional<uint32_t> mode) {
    sftp_file file = sftp_open(sftp, remotePath.c_str(), O_RDONLY, 0);
    if (!file) return RemoteFailure(sftp, "Cannot open " + remotePath);
    TTransferResult result;
    TSFTPClient::TRemoteStamp opened;
    {
        TAttributes attributes(sftp_fstat(file));
        if (!attributes)
            result = RemoteFailure(sftp, "Cannot read the attributes of " + remotePath);
        else if (attributes->type != SSH_FILEXFER_TYPE_REGULAR)
            result = {ErrorRemoteFile, remotePath + " is not a regular file.", false};
        else
            opened = StampOf(attributes.Value);
    }
    // The local copy is written under a short hidden name beside its final one,
    // so a failed download never leaves a partial file under that name.
    if (result.Code == 0) {
        TNotedTemporary temp(callbacks.Temporaries, false);
        TFd fd(CreateLocalTemporary(temp, localPath));
        if (fd.Get() < 0) {
            result = LocalFailure("Cannot create a temporary file beside " + localPath, errno);
        } else {
            result = ReadInto(sftp, file, remotePath, fd.Get(), opened.Size, callbacks);
            if (result.Code == 0 && mode && ::fchmod(fd.Get(), mode_t(*mode & 0777)) != 0)
                result = LocalFailure("Cannot set the permissions of " + localPath, errno);
            if (result.Code == 0 && ::close(fd.Release()) != 0)
                result = LocalFailure("Cannot write " + localPath, errno);
            if (result.Code == 0 && ::rename(temp.Get().c_str(), localPath.c_str()) != 0)
                result = LocalFailure("Cannot write " + localPath, errno);
            if (result.Code != 0) ::unlink(temp.Get().c_str());
        }
    }
    CloseRemote(sftp, file, result.Lost);
    if (result.Code == 0) stamp = opened;
    return result;
}

TTransferResult UploadFile(sftp_session sftp, const std::string& localPath,
                           const std::string& remotePath, const TTransferCallbacks& callbacks,
                           const TUploadModes& modes) {
    TFd fd(::open(localPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) return LocalFailure("Cannot open " + localPath, errno);
    struct stat local {};
    if (::fstat(fd.Get(), &local) != 0) return LocalFailure("Cannot read " + localPath, errno);
    if (!S_ISREG(local.st_mode))
        return {ErrorLocalFile, localPath + " is not a regular file.", false};

    // Renaming over a symbolic link would replace the link: write beside the file it names.
    std::string target = remotePath;
    {
        TAttributes link(sftp_lstat(sftp, remotePath.c_str()));
        if (link && link->type == SSH_FILEXFER_TYPE_SYMLINK) {
            char* real = sftp_canonicalize_path(sftp, remotePath.c_str());
            if (!real) return RemoteFailure(sftp, "Cannot follow the link " + remotePath);
            target = real;
            ssh_string_free_char(real);
        } else if (!link && SessionLost(sftp)) {
            return LostResult();
        }
    }
    uint32_t mode = local.st_mode & 0777;
    TAttributes existing(sftp_stat(sftp, target.c_str()));
    if (existing) {
        if (existing->type != SSH_FILEXFER_TYPE_REGULAR)
            return {ErrorRemoteFile, target + " is not a regular file.", false};
        if (!modes.ExistingLocal) mode = existing->permissions & 07777;
    } else if (sftp_get_error(sftp) != SSH_FX_NO_SUCH_FILE) {
        return RemoteFailure(sftp, "Cannot read the attributes of " + target);
    }
    // Created with 0666, the server's umask decides, and no chmod follows.
    const bool umaskMode = !existing && !modes.NewFileLocal;

    TNotedTemporary noted(callbacks.Temporaries, true);
    sftp_file file = nullptr;
    for (int tries = 0; !file && tries < TempNameTries; ++tries) {
        file = sftp_open(sftp, noted.Pick(target).c_str(), O_WRONLY | O_CREAT | O_EXCL,
                         umaskMode ? 0666 : 0600);
        // OpenSSH answers a taken name with a plain failure.
        if (!file && sftp_get_error(sftp) != SSH_FX_FAILURE &&
            sftp_get_error(sftp) != SSH_FX_FILE_ALREADY_EXISTS)
            break;
    }
    if (!file) {
        const TTransferResult failed = RemoteFailure(sftp, "Cannot create " + noted.Get());
        noted.Forget();
        return failed;
    }
    const std::string temp = noted.Get();
    const auto size = uint64_t(local.st_size);
    TWriteLane first(sftp, file, callbacks);
    std::vector<TWriteLane*> lanes{&first};
    // A large file goes through a second server process too: one process's pipe
    // from the server's network end is what limits a single channel.
    TExtraChannel extra;
    std::optional<TWriteLane> second;
    if (size >= SplitBytes && extra.Open(sftp, temp)) {
        second.emplace(extra.Sftp, extra.File, callbacks);
        lanes.push_back(&*second);
    }
    TTransferResult result = WriteFrom(lanes, target, fd.Get(), size, callbacks);
    if (extra.Close(result.Lost) < 0 && result.Code == 0)
        result = RemoteFailure(extra.Sftp, "Cannot write " + target);
    extra.Free();
    // The data must be on the server's disk before the rename makes it the file.
    if (result.Code == 0 && modes.Sync && sftp_extension_supported(sftp, FsyncExtension, "1") &&
        sftp_fsync(file) < 0)
        result = RemoteFailure(sftp, "Cannot write " + target);
    if (CloseRemote(sftp, file, result.Lost) < 0 && result.Code == 0)
        result = RemoteFailure(sftp, "Cannot write " + target);
    if (result.Code == 0 && !umaskMode && sftp_chmod(sftp, temp.c_str(), mode) < 0)
        result = RemoteFailure(sftp, "Cannot set the permissions of " + target);
    if (result.Code == 0 && existing) {
        // Keeping owner and group works only where the server allows it (own
        // file, own group); otherwise the file is the uploader's, as any rewrite.
        sftp_chown(sftp, temp.c_str(), existing->uid, existing->gid);
    }
    if (result.Code == 0) result = RenameOver(sftp, temp, target, callbacks);
    // A temporary left on a lost session stays in the journal for a later cleanup.
    if (result.Code != 0 && !result.Lost && !SessionLost(sftp))
        sftp_unlink(sftp, temp.c_str());
    else if (result.Code != 0)
        noted.Release();
    return result;
}

TSFTPClient::TRemoteStamp RemoteStamp(sftp_session sftp, const std::string& remotePath) {
    TAttributes attributes(sftp_stat(sftp, remotePath.c_str()));
    return attributes ? StampOf(attributes.Value) : TSFTPClient::TRemoteStamp{};
}

} // namespace korvane
