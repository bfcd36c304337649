// Bytes through a local forward: ours (a terminal engine's forward, logged in with a
// key) and OpenSSH's `ssh -N -L` to the same sshd and the same sink, side by side.
// Throughput: 1 GiB (or the MiB given) sent into the forward, timed from connect until
// the sink has counted the last byte. First byte: connect, one byte to an echo server
// behind the forward and back, the median of many new connections. Wall-clock times:
// both clients run beside the same sshd on the same cores.
// Needs KORVANE_SOURCE_DIR (the test account) and root, like the peer tests.
#include "bench/support/BenchSshd.h"
#include "engine/TerminalEngine.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace korvane;
using Clock = std::chrono::steady_clock;

constexpr int FirstByteRounds = 30;

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Per connection: the first byte 'S' sinks the rest and answers one byte at the end,
// 'E' echoes.
class TSinkServer {
public:
    TSinkServer() {
        Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = Loopback(0);
        socklen_t length = sizeof a;
        if (::bind(Listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(Listener, 64) != 0 ||
            ::getsockname(Listener, reinterpret_cast<sockaddr*>(&a), &length) != 0)
            throw std::runtime_error("sink cannot listen");
        ListenPort = ntohs(a.sin_port);
        std::thread([this] {
            for (;;) {
                const int fd = ::accept(Listener, nullptr, nullptr);
                if (fd < 0) return;
                std::thread([fd] { Serve(fd); }).detach();
            }
        }).detach();
    }
    int Port() const { return ListenPort; }

private:
    static void Serve(int fd) {
        static char buffer[1 << 20];
        char mode = 0;
        if (::read(fd, &mode, 1) != 1) return (void)::close(fd);
        if (mode == 'E') {
            [[maybe_unused]] auto w = ::write(fd, &mode, 1);
        } else {
            while (::read(fd, buffer, sizeof buffer) > 0) {
            }
            [[maybe_unused]] auto w = ::write(fd, "!", 1);
        }
        ::close(fd);
    }
    int Listener = -1, ListenPort = 0;
};

int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        throw std::runtime_error("cannot connect to the forward");
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

double ThroughputMBps(int port, size_t bytes) {
    static std::string block(1 << 20, 'x');
    const auto start = Clock::now();
    const int fd = Connect(port);
    [[maybe_unused]] auto w = ::write(fd, "S", 1);
    for (size_t sent = 0; sent < bytes;) {
        const ssize_t n = ::write(fd, block.data(), std::min(block.size(), bytes - sent));
        if (n <= 0) throw std::runtime_error("the forward ended the connection");
        sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    char done;
    if (::read(fd, &done, 1) != 1) throw std::runtime_error("the sink did not answer");
    ::close(fd);
    return static_cast<double>(bytes) / bench::MB /
           std::chrono::duration<double>(Clock::now() - start).count();
}

double FirstByteMs(int port) {
    std::vector<double> times;
    for (int i = 0; i < FirstByteRounds; ++i) {
        const auto start = Clock::now();
        const int fd = Connect(port);
        char c = 'E';
        if (::write(fd, &c, 1) != 1 || ::read(fd, &c, 1) != 1)
            throw std::runtime_error("no echo through the forward");
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        ::close(fd);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

bool WaitListening(int port) {
    for (int i = 0; i < 1000; ++i) {
        if (testpeers::CanConnect(port)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    const size_t mib = argc > 1 ? std::stoul(argv[1]) : 1024;
    const size_t bytes = mib << 20;
    bench::TBenchSshd& server = bench::TBenchSshd::Get();
    TSinkServer sink;

    // Ours: a terminal connection with the forward, as a tab would hold it.
    TQueueDispatcher queue;
    TTerminalEngine engine(queue.Dispatcher());
    bool connected = false, ended = false;
    TTerminalEngineSink events;
    events.OnConnected = [&] { connected = true; };
    events.OnDisconnected = [&] { ended = true; };
    events.OnDataReceived = [&](size_t) { engine.ReceiveAll(); };
    events.OnHostKey = [](const THostKeyQuestion&) { return THostKeyAnswer::AcceptOnce; };
    engine.SetSink(events);
    engine.SetLogin(server.Sshd.User().Name);
    engine.SetMethod(2);
    engine.SetKeyHolder(&server.Key);
    const int ours = testpeers::FreePort();
    engine.SetForwards({{TForwardRule::Local, "127.0.0.1", ours, "127.0.0.1", sink.Port()}});
    engine.Connect("127.0.0.1", server.Sshd.Port(), ProtocolSSH2);
    if (!queue.PumpUntil([&] { return connected || ended; }, bench::WaitMs) || !connected) {
        std::fprintf(stderr, "cannot connect: %s\n", engine.ErrorText(engine.LastError()).c_str());
        return 1;
    }
    // The engine's notifications keep flowing on this thread while the clients run.
    std::atomic<bool> stop{false};
    std::thread pump([&] {
        while (!stop)
            queue.PumpUntil([&] { return stop.load(); }, 50);
    });

    // OpenSSH's client with the same key and the same target.
    const int theirs = testpeers::FreePort();
    testpeers::TPeerProcess ssh;
    std::vector<std::string> argv_ = {"/usr/bin/ssh",
                                      "-N",
                                      "-F",
                                      "/dev/null",
                                      "-i",
                                      server.ClientKey,
                                      "-o",
                                      "BatchMode=yes",
                                      "-o",
                                      "StrictHostKeyChecking=no",
                                      "-o",
                                      "UserKnownHostsFile=/dev/null",
                                      "-o",
                                      "LogLevel=ERROR",
                                      "-p",
                                      std::to_string(server.Sshd.Port()),
                                      "-L",
                                      "127.0.0.1:" + std::to_string(theirs) +
                                          ":127.0.0.1:" + std::to_string(sink.Port()),
                                      server.UserAtHost()};
    ssh.Start(argv_, server.Sshd.Folder() + "/ssh-forward.log");
    if (!WaitListening(theirs)) {
        std::fprintf(stderr, "ssh -N -L did not start listening\n");
        return 1;
    }

    std::printf("%-34s %12s %12s\n", "forward on loopback", "ours", "ssh -N -L");
    // Alternate, so that neither always runs on a warmer machine.
    double oursMBps = 0, theirsMBps = 0;
    for (int round = 0; round < 2; ++round) {
        theirsMBps = std::max(theirsMBps, ThroughputMBps(theirs, bytes));
        oursMBps = std::max(oursMBps, ThroughputMBps(ours, bytes));
    }
    std::printf("%-34s %12.0f %12.0f   (best of 2, %zu MiB)\n", "throughput, MB/s", oursMBps,
                theirsMBps, mib);
    const double theirFirst = FirstByteMs(theirs), ourFirst = FirstByteMs(ours);
    std::printf("%-34s %12.2f %12.2f   (median of %d)\n", "first byte of a new connection, ms",
                ourFirst, theirFirst, FirstByteRounds);
    std::printf("ratio ours / ssh: throughput %.2f, first byte %.2f\n", oursMBps / theirsMBps,
                ourFirst / theirFirst);

    ssh.Stop();
    stop = true;
    pump.join();
    engine.Disconnect();
    return 0;
}
