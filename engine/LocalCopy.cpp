/*
 * Copies one local file by opening the source, checking that it is a regular file, and writing its
 * bytes in chunks into a temporary created beside the target. It then sets the mode, closes the
 * temporary and renames it over the target. Copy reads until end of file, asking Cancelled before
 * each chunk and passing the running and total byte counts to Progress. When the result has a
 * nonzero Code after the temporary exists, the temporary is unlinked, so the target name keeps
 * what it had.
 */
#include "engine/LocalCopy.h"

#include "engine/EngineErrors.h"
#include "engine/SFTPResults.h"
#include "engine/TransferTemporary.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace korvane {

namespace {

// Large enough for the disk, small enough that a cancel is seen soon.
constexpr std::size_t ChunkBytes = 1024 * 1024;

// Closes its descriptor when it goes out of scope, so each early return frees it; a negative Fd
// means there is nothing to close.
struct TFile {
    int Fd;
    explicit TFile(int fd) : Fd(fd) {}
    ~TFile() {
        if (Fd >= 0) ::close(Fd);
    }
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;
};

// Loops because write may take fewer bytes than asked; EINTR retries, and a zero or negative count
// gives false for the caller's error message.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

TTransferResult Copy(int in, int out, const std::string& from, const std::string& to,
                     const TTransferCallbacks& callbacks) {
    std::vector<char> buffer(ChunkBytes);
    uint64_t done = 0;
    struct stat st {};
    // The total is used only for progress reports and is 0 when fstat fails.
    const uint64_t total = ::fstat(in, &st) == 0 ? uint64_t(st.st_size) : 0;
    for (;;) {
        if (callbacks.Cancelled && callbacks.Cancelled()) return CancelledResult(true);
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return LocalFailure("Cannot read " + from, errno);
        // A read of zero bytes is end of file: an empty result means success.
        if (n == 0) return {};
        if (!WriteAll(out, buffer.data(), std::size_t(n)))
            return LocalFailure("Cannot write " + to, errno);
        done += uint64_t(n);
        if (callbacks.Progress) callbacks.Progress(done, total);
    }
}

} // namespace

TTransferResult CopyLocalFile(const std::string& from, const std::string& to, unsigned mode,
                              const TTransferCallbacks& callbacks) {
    TFile in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Fd < 0) return LocalFailure("Cannot open " + from, errno);
    struct stat st {};
    if (::fstat(in.Fd, &st) != 0) return LocalFailure("Cannot read " + from, errno);
    if (!S_ISREG(st.st_mode)) return {ErrorLocalFile, from + " is not a regular file.", false};
    // A short hidden name beside the target, so that any name the folder takes fits.
    TNotedTemporary noted(callbacks.Temporaries, false);
    TFile out(CreateLocalTemporary(noted, to));
    if (out.Fd < 0) return LocalFailure("Cannot create a temporary file beside " + to, errno);
    const std::string& temp = noted.Get();
    TTransferResult result = Copy(in.Fd, out.Fd, from, to, callbacks);
    if (result.Code == 0 && ::fchmod(out.Fd, mode_t(mode)) != 0)
        result = LocalFailure("Cannot set the permissions of " + to, errno);
    // The descriptor is taken out of TFile so that close's own error can be checked; close can
    // report a write failure, which the destructor would drop.
    const int fd = out.Fd;
    out.Fd = -1;
    if (::close(fd) != 0 && result.Code == 0) result = LocalFailure("Cannot write " + to, errno);
    // The rename happens only after a successful close, so the target name switches in one step to
    // the whole file.
    if (result.Code == 0 && ::rename(temp.c_str(), to.c_str()) != 0)
        result = LocalFailure("Cannot write " + to, errno);
    // temp refers to noted's name, which stays alive until the return.
    if (result.Code != 0) ::unlink(temp.c_str());
    return result;
}

} // namespace korvane
