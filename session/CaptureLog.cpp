/*
 * Appends received text to a capture file, opening and closing it on each call, and wraps that in
 * a per-session switch that drops failed slices without stopping.
 */
#include "session/CaptureLog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace korvane {

namespace {

bool Fail(std::string& error, const std::string& path) {
    error = path + ": " + std::strerror(errno);
    return false;
}

} // namespace

bool AppendCapture(const std::string& path, std::string_view text, std::string& error) {
    // The log holds everything the host printed, passwords echoed by mistake included.
    constexpr mode_t OwnerOnly = 0600;
    // O_APPEND puts every write at the file's current end, even after another writer has appended;
    // the mode takes effect only when the file is created.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, OwnerOnly);
    if (fd < 0) return Fail(error, path);
    const char* p = text.data();
    std::size_t left = text.size();
    // A short write goes on from where it stopped and EINTR retries. A zero return becomes EIO
    // because write sets no errno then, and close may change errno, so the write's errno is saved
    // across it.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int saved = errno;
            ::close(fd);
            errno = n == 0 ? EIO : saved;
            return Fail(error, path);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) return Fail(error, path);
    return true;
}

void TCapture::Start(const std::string& file) {
    File = file;
    Capturing = true;
}

void TCapture::Append(std::string_view transcript) {
    if (!Capturing) return;
    std::string error;
    (void)AppendCapture(File, transcript, error);
}

} // namespace korvane
