/*
 * Finds the local agent's socket through SSH_AUTH_SOCK and opens a connected, non-blocking unix
 * stream socket to a given path; on each failure the descriptor is closed, why says what went
 * wrong and -1 is returned.
 */
#include "engine/AgentForward.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace korvane {

std::string LocalAgentSocket() {
    const char* path = std::getenv("SSH_AUTH_SOCK");
    return path ? path : "";
}

int ConnectUnixSocket(const std::string& path, std::string& why) {
    sockaddr_un address{};
    // sun_path is zero-filled and the path must be shorter than it, so the copied path always
    // keeps a terminating NUL; an empty path is refused.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        why = "no usable socket path";
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    // A local socket connects at once or not at all: connected before going non-blocking.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        why = "cannot connect to " + path + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    if (::fcntl(fd, F_SETFL, O_NONBLOCK) != 0) {
        why = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace korvane
