// A loopback TCP relay between one client and a server port, for links that die
// or crawl: after Drop() it stops reading either side, so what the client sends is
// never taken (its tiny receive buffer fills) and nothing comes back, as on a cut
// cable; while Slow(true) it carries at most about 8 MB/s each way, as a slow line does.
#pragma once

#include "tests/peers/PeerProcess.h"

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace korvane::testing {

// A TCP socket listening on 127.0.0.1 at a port the kernel picks, which port gets. A
// receive buffer other than 0 is set before binding, so accepted sockets inherit it.
inline int ListenOnLoopback(int backlog, int& port, int receiveBuffer = 0) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer != 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot listen on loopback");
    }
    port = ntohs(a.sin_port);
    return fd;
}

class TTcpRelay {
public:
    // By default the accepted socket has the kernel's smallest receive buffer, so a dead
    // line fills after a few hundred bytes. A window that small can also shrink below one
    // segment, and the sender then waits out its retransmission timer for every few hundred
    // bytes: a line that moves a lot of data takes a buffer of its own.
    explicit TTcpRelay(int targetPort, int receiveBuffer = 1) : Target(targetPort) {
        Listener = ListenOnLoopback(1, ListenPort, receiveBuffer);
        Worker = std::thread([this] { Run(); });
    }
    ~TTcpRelay() {
        Stop = true;
        Worker.join();
        for (int fd : {Listener, Client, Server})
            if (fd >= 0) ::close(fd);
    }
    int Port() const { return ListenPort; }
    void Drop() { Dropping = true; }
    void Slow(bool on) { Crawling = on; }

private:
    static sockaddr_in Loopback(int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    bool Forward(int from, int to) {
        char buffer[16384];
        if (Crawling) ::poll(nullptr, 0, 2);
        ssize_t n = ::read(from, buffer, sizeof buffer);
        for (ssize_t sent = 0; n > 0 && sent < n;) {
            ssize_t w = ::write(to, buffer + sent, static_cast<size_t>(n - sent));
            if (w <= 0) return false;
            sent += w;
        }
        return n > 0;
    }
    void Run() {
        pollfd accept{Listener, POLLIN, 0};
        while (!Stop && ::poll(&accept, 1, 50) <= 0) {
        }
        if (Stop) return;
        Client = ::accept(Listener, nullptr, nullptr);
        Server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in target = Loopback(Target);
        if (::connect(Server, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) return;
        while (!Stop) {
            pollfd fds[2] = {{Client, POLLIN, 0}, {Server, POLLIN, 0}};
            if (Dropping) {
                ::poll(nullptr, 0, 50);
                continue;
            }
            if (::poll(fds, 2, 50) <= 0) continue;
            if ((fds[0].revents & (POLLIN | POLLHUP)) && !Forward(Client, Server)) break;
            if ((fds[1].revents & (POLLIN | POLLHUP)) && !Forward(Server, Client)) break;
        }
    }

    int Target;
    int Listener = -1, Client = -1, Server = -1;
    int ListenPort = 0;
    std::atomic<bool> Stop{false}, Dropping{false}, Crawling{false};
    std::thread Worker;
};

} // namespace korvane::testing
