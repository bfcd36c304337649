// Port forwards of a terminal connection against the real sshd: bytes through a local
// forward to an echo server, SOCKS 4a and 5 through a dynamic one, back through a
// remote one, the messages of forwards that cannot work while the shell stays up, and a
// forward through a jump host.
#include "engine/PortForwards.h"
#include "tests/engine/EngineHarness.h"
#include "tests/engine/TcpRelay.h"
#include "tests/peers/SshdPeer.h"

#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace korvane {
namespace {

using testing::TEngineHarness;
using testpeers::FreePort;
using testpeers::TSshdPeer;
using namespace std::string_literals;

// Echoes what each connection sends and ends its side when the client ends its own.
class TEchoServer {
public:
    TEchoServer() {
        Listener = korvane::testing::ListenOnLoopback(8, ListenPort);
        Acceptor = std::thread([this] {
            for (;;) {
                pollfd p{Listener, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) {
                    if (Stop) return;
                    continue;
                }
                const int fd = ::accept(Listener, nullptr, nullptr);
                if (fd >= 0) Echoes.emplace_back([fd] { Echo(fd); });
            }
        });
    }
    ~TEchoServer() {
        Stop = true;
        Acceptor.join();
        for (std::thread& t : Echoes)
            t.join();
        ::close(Listener);
    }
    int Port() const { return ListenPort; }

    static sockaddr_in Loopback(int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }

private:
    static void Echo(int fd) {
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            for (ssize_t sent = 0; sent < n;) {
                const ssize_t w = ::write(fd, buffer + sent, static_cast<size_t>(n - sent));
                if (w <= 0) return (void)::close(fd);
                sent += w;
            }
        ::close(fd);
    }
    int Listener = -1, ListenPort = 0;
    std::atomic<bool> Stop{false};
    std::thread Acceptor;
    std::vector<std::thread> Echoes;
};

int ConnectTo(int port, bool ipv6 = false) {
    const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = TEchoServer::Loopback(port);
    sockaddr_in6 a6{};
    a6.sin6_family = AF_INET6;
    a6.sin6_port = htons(static_cast<uint16_t>(port));
    a6.sin6_addr = in6addr_loopback;
    const int rc = ipv6 ? ::connect(fd, reinterpret_cast<sockaddr*>(&a6), sizeof a6)
                        : ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (rc != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends data from a thread of its own, ends the sending side, and reads until the far
// end closes: what came back.
std::string RoundTrip(int fd, const std::string& data) {
    std::thread writer([&] {
        for (size_t sent = 0; sent < data.size();) {
            const ssize_t w = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (w <= 0) break;
            sent += static_cast<size_t>(w);
        }
        ::shutdown(fd, SHUT_WR);
    });
    std::string back;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        back.append(buffer, static_cast<size_t>(n));
    writer.join();
    return back;
}

std::string RandomBytes(size_t size) {
    std::mt19937 random(42);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// Reads exactly n bytes (a SOCKS reply); fewer when the connection ends.
std::string ReadExactly(int fd, size_t n) {
    std::string bytes;
    char buffer[64];
    while (bytes.size() < n) {
        const ssize_t r = ::read(fd, buffer, std::min(sizeof buffer, n - bytes.size()));
        if (r <= 0) break;
        bytes.append(buffer, static_cast<size_t>(r));
    }
    return bytes;
}

struct TForwardedShell : TEngineHarness {
    TSshdPeer& Sshd;
    TForwardedShell(TSshdPeer& sshd, std::vector<TForwardRule> forwards) : Sshd(sshd) {
        UsePassword(sshd.User().Name, sshd.User().Password);
        Engine.SetForwards(std::move(forwards));
    }
    bool Open() {
        Engine.Connect("127.0.0.1", Sshd.Port(), ProtocolSSH2);
        return WaitConnected() && SetPrompt();
    }
    bool StatusSays(const std::string& text) {
        return Pump(
            [&] { return Engine.StateText(StateConnected).find(text) != std::string::npos; });
    }
    // The shell still answers.
    bool ShellUp() {
        Engine.Send("echo still''up\r");
        return WaitText("stillup");
    }
};

// The forwards' status changes without a notification: it is looked at again and again.
bool Polled(TForwardedShell& h, const std::function<bool()>& until) {
    for (int i = 0; i < testing::WaitMs / 20; ++i)
        if (h.Queue.PumpUntil(until, 20)) return true;
    return false;
}

TForwardRule Local(int port, int to, const std::string& address = "127.0.0.1") {
    return {TForwardRule::Local, address, port, "127.0.0.1", to};
}

TEST(PortForward, LocalForwardCarriesBytesBothWaysAndEndsCleanly) {
    TSshdPeer sshd;
    TEchoServer echo;
    const int port = FreePort();
    TForwardedShell h(sshd, {Local(port, echo.Port(), "")});
    ASSERT_TRUE(h.Open()) << h.Engine.ErrorText(h.Engine.LastError());
    // A short exchange, then megabytes in both directions at once (more than a channel
    // window and the relay's chunk), then two connections side by side.
    for (size_t size : {size_t(5), size_t(6) << 20}) {
        SCOPED_TRACE(size);
        const int fd = ConnectTo(port);
        ASSERT_GE(fd, 0);
        const std::string data = RandomBytes(size);
        EXPECT_TRUE(RoundTrip(fd, data) == data);
        ::close(fd);
    }
    // Without an address the forward listens on both loopbacks.
    const int a = ConnectTo(port), b = ConnectTo(port, true);
    std::string backA;
    std::thread other([&] { backA = RoundTrip(a, "first"); });
    EXPECT_EQ(RoundTrip(b, "second"), "second");
    other.join();
    EXPECT_EQ(backA, "first");
    ::close(a);
    ::close(b);
    EXPECT_TRUE(h.ShellUp());
}

// A client that sends but does not read: the echo behind stops, the channel's window
// fills and the forward stops taking bytes, well before what was offered; nothing is
// lost once the client reads again.
TEST(PortForward, ASlowReaderHoldsTheSenderBackWithoutLoss) {
    constexpr size_t Offered = 256u << 20;
    constexpr size_t Bound = 64u << 20; // socket buffers, windows and chunks on the way
    TSshdPeer sshd;
    TEchoServer echo;
    const int port = FreePort();
    TForwardedShell h(sshd, {Local(port, echo.Port())});
    ASSERT_TRUE(h.Open()) << h.Engine.ErrorText(h.Engine.LastError());
    const int fd = ConnectTo(port);
    ASSERT_GE(fd, 0);
    const std::string data = RandomBytes(1 << 20);
    size_t sent = 0;
    for (;;) {
        pollfd p{fd, POLLOUT, 0};
        if (sent >= Offered || ::poll(&p, 1, 2000) <= 0) break; // held back
        const ssize_t n = ::send(fd, data.data() + sent % data.size(),
                                 data.size() - sent % data.size(), MSG_DONTWAIT);
        if (n > 0) sent += static_cast<size_t>(n);
    }
    EXPECT_LT(sent, Bound);
    ::shutdown(fd, SHUT_WR);
    std::string back;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        back.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    ASSERT_EQ(back.size(), sent);
    for (size_t i = 0; i < sent; i += data.size()) {
        const size_t piece = std::min(data.size(), sent - i);
        ASSERT_TRUE(back.compare(i, piece, data, 0, piece) == 0) << i;
    }
    EXPECT_TRUE(h.ShellUp());
}

// The server listens; each connection there comes back over the session to the echo
// server here, also while a local forward of the same session carries a stream.
TEST(PortForward, RemoteForwardBringsTheServersConnectionsHere) {
    TSshdPeer sshd;
    TEchoServer echo;
    const int local = FreePort();
    // Port 0: the server chooses, and the status tells which.
    TForwardedShell h(
        sshd, {{TForwardRule::Remote, "", 0, "127.0.0.1", echo.Port()}, Local(local, echo.Port())});
    ASSERT_TRUE(h.Open()) << h.Engine.ErrorText(h.Engine.LastError());
    const std::string said = "the server listens on port ";
    ASSERT_TRUE(h.StatusSays(said)) << h.Engine.StateText(StateConnected);
    const std::string status = h.Engine.StateText(StateConnected);
    const int remote = std::stoi(status.substr(status.find(said) + said.size()));
    const std::string data = RandomBytes(2 << 20);
    const int a = ConnectTo(local);
    std::string backA;
    std::thread stream([&] { backA = RoundTrip(a, data); });
    for (int i = 0; i < 3; ++i) {
        const int fd = ConnectTo(remote); // the sshd's listener
        ASSERT_GE(fd, 0);
        EXPECT_EQ(RoundTrip(fd, "back " + std::to_string(i)), "back " + std::to_string(i));
        ::close(fd);
    }
    stream.join();
    EXPECT_TRUE(backA == data);
    ::close(a);
    EXPECT_TRUE(h.ShellUp());
}

TEST(PortForward, DynamicForwardServesSocks4aAndSocks5WithNamesTheServerResolves) {
    TSshdPeer sshd;
    TEchoServer echo;
    const int port = FreePort();
    TForwardedShell h(sshd, {{TForwardRule::Dynamic, "", port, "", 0}});
    ASSERT_TRUE(h.Open()) << h.Engine.ErrorText(h.Engine.LastError());
    const std::string p{char(echo.Port() >> 8), char(echo.Port() & 0xff)};
    struct Case {
        const char* Name;
        std::string Request;
        std::string Granted; // the reply before the data flows
    } cases[] = {
        {"socks4a", "\x04\x01"s + p + "\0\0\0\x01user\0localhost\0"s, "\x00\x5a\0\0\0\0\0\0"s},
        {"socks4", "\x04\x01"s + p + "\x7f\0\0\x01\0"s, "\x00\x5a\0\0\0\0\0\0"s},
        {"socks5", "\x05\x01\x00\x05\x01\x00\x03\x09localhost"s + p,
         "\x05\x00\x05\x00\x00\x01\0\0\0\0\0\0"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const int fd = ConnectTo(port);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, c.Request.data(), c.Request.size(), 0), ssize_t(c.Request.size()));
        EXPECT_EQ(ReadExactly(fd, c.Granted.size()), c.Granted);
        EXPECT_EQ(RoundTrip(fd, "through socks"), "through socks");
        ::close(fd);
    }
    // A closed port behind the name: refused in the client's own terms, and said in the status.
    const int closed = FreePort();
    const int fd = ConnectTo(port);
    const std::string request = "\x05\x01\x00\x05\x01\x00\x03\x09localhost"s +
                                std::string{char(closed >> 8), char(closed & 0xff)};
    ASSERT_EQ(::send(fd, request.data(), request.size(), 0), ssize_t(request.size()));
    EXPECT_EQ(ReadExactly(fd, 12), "\x05\x00\x05\x01\x00\x01\0\0\0\0\0\0"s);
    ::close(fd);
    EXPECT_TRUE(h.StatusSays("cannot reach localhost:" + std::to_string(closed)));
    EXPECT_TRUE(h.ShellUp());
}

// What cannot work is named in the status, and the shell stays up.
TEST(PortForward, FailuresAreNamedAndTheShellStaysUp) {
    TEchoServer echo;
    int busyPort = 0;
    const int busy = korvane::testing::ListenOnLoopback(1, busyPort);
    const int closedPort = FreePort();
    struct Case {
        const char* Name;
        std::string SshdConfig;
        TForwardRule Forward;
        bool Connects; // a client reaches the listener (and is then turned away)
        std::string Status;
    } cases[] = {
        {"busy port", "", Local(busyPort, echo.Port()), false,
         "127.0.0.1:" + std::to_string(busyPort) + " -> 127.0.0.1:" + std::to_string(echo.Port()) +
             ": cannot listen: Address already in use"},
        {"refused destination", "", Local(FreePort(), closedPort), true,
         "cannot reach 127.0.0.1:" + std::to_string(closedPort) + ": "},
        {"AllowTcpForwarding no", "AllowTcpForwarding no\n", Local(FreePort(), echo.Port()), true,
         "cannot reach 127.0.0.1:" + std::to_string(echo.Port()) + ": "},
        {"remote, AllowTcpForwarding no",
         "AllowTcpForwarding no\n",
         {TForwardRule::Remote, "", FreePort(), "127.0.0.1", echo.Port()},
         false,
         "the server does not listen: "},
        {"remote, refused destination",
         "",
         {TForwardRule::Remote, "127.0.0.1", FreePort(), "127.0.0.1", closedPort},
         true,
         "cannot connect to 127.0.0.1:" + std::to_string(closedPort) + ": Connection refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TSshdPeer sshd({"ed25519"}, false, c.SshdConfig);
        TForwardedShell h(sshd, {c.Forward});
        ASSERT_TRUE(h.Open()) << h.Engine.ErrorText(h.Engine.LastError());
        if (c.Connects) {
            const int fd = ConnectTo(c.Forward.BindPort);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(RoundTrip(fd, "lost"), ""); // closed without a byte
            ::close(fd);
        }
        EXPECT_TRUE(h.StatusSays(c.Status)) << h.Engine.StateText(StateConnected);
        EXPECT_TRUE(h.ShellUp());
        EXPECT_EQ(h.Engine.State(), StateConnected);
    }
    ::close(busy);
}

TEST(PortForward, LocalForwardThroughAJumpHost) {
    TSshdPeer target, jump;
    TEchoServer echo;
    const int port = FreePort();
    TForwardedShell h(target, {Local(port, echo.Port())});
    TJumpHop hop;
    hop.Host = "127.0.0.1";
    hop.Port = jump.Port();
    hop.Login = jump.User().Name;
    hop.Password = jump.User().Password;
    hop.Method = 1;
    h.Engine.SetJumpHosts({hop});
    ASSERT_TRUE(h.Open()) << h.Engine.ErrorText(h.Engine.LastError());
    const int fd = ConnectTo(port);
    ASSERT_GE(fd, 0);
    const std::string data = RandomBytes(1 << 20);
    EXPECT_TRUE(RoundTrip(fd, data) == data);
    ::close(fd);
}

TEST(PortForward, TheSshConfigOfAnAliasAddsItsForwards) {
    TSshdPeer sshd;
    TEchoServer echo;
    const int local = FreePort(), socks = FreePort();
    TForwardedShell h(sshd, {});
    const std::string config = h.Home.File("ssh_config");
    testpeers::WriteTextFile(config, "Host tunnelled\n  HostName 127.0.0.1\n  Port " +
                                         std::to_string(sshd.Port()) + "\n  LocalForward " +
                                         std::to_string(local) +
                                         " 127.0.0.1:" + std::to_string(echo.Port()) +
                                         "\n  DynamicForward 127.0.0.1:" + std::to_string(socks) +
                                         "\n  LocalForward nonsense\n");
    h.Engine.SetSshConfigFiles({config});
    h.Engine.Connect("tunnelled", sshd.Port(), ProtocolSSH2);
    ASSERT_TRUE(h.WaitConnected()) << h.Engine.ErrorText(h.Engine.LastError());
    EXPECT_NE(h.Engine.StateText(StateConnected).find("ssh config: "), std::string::npos);
    int fd = ConnectTo(local);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(RoundTrip(fd, "from config"), "from config");
    ::close(fd);
    fd = ConnectTo(socks);
    ASSERT_GE(fd, 0);
    ::close(fd);
}

// As with ssh: a forward that cannot start ends the connection instead, with the reason.
TEST(PortForward, ExitOnForwardFailureEndsTheConnection) {
    TSshdPeer sshd({"ed25519"}, false, "AllowTcpForwarding no\n");
    TForwardedShell h(sshd, {{TForwardRule::Remote, "", 0, "127.0.0.1", 22}});
    const std::string config = h.Home.File("ssh_config");
    testpeers::WriteTextFile(config,
                             "Host strict\n  HostName 127.0.0.1\n  ExitOnForwardFailure yes\n");
    h.Engine.SetSshConfigFiles({config});
    h.Engine.Connect("strict", sshd.Port(), ProtocolSSH2);
    ASSERT_FALSE(h.WaitConnected());
    const std::string why = h.Engine.ErrorText(h.Engine.LastError());
    EXPECT_NE(why.find("Port forwarding failed: remote localhost:0 -> 127.0.0.1:22: the server "
                       "does not listen"),
              std::string::npos)
        << why;
}

// Forwards added while connected, local and remote: their status names where they
// listen and counts the connection and its bytes (also once it ended); a second one on
// the same port is listed with why it cannot listen; a closed one no longer accepts.
TEST(PortForward, AForwardAddedWhileConnectedIsCountedAndClosed) {
    TSshdPeer sshd;
    TEchoServer echo;
    TForwardedShell h(sshd, {});
    ASSERT_TRUE(h.Open()) << h.Engine.ErrorText(h.Engine.LastError());
    EXPECT_TRUE(h.Engine.ForwardStatus().empty());
    for (auto kind : {TForwardRule::Local, TForwardRule::Remote}) {
        SCOPED_TRACE(static_cast<char>(kind));
        const int port = FreePort();
        TForwardRule spec = Local(port, echo.Port());
        spec.Kind = kind;
        h.Engine.AddForward(spec);
        auto status = [&] { return h.Engine.ForwardStatus(); };
        ASSERT_TRUE(Polled(h, [&] { return status().size() == 1; }));
        const TForwardStatus added = status()[0];
        EXPECT_EQ(added.Spec, spec);
        EXPECT_EQ(added.Error, "");
        EXPECT_EQ(added.Listening, (kind == TForwardRule::Remote ? "server " : "") + "127.0.0.1:"s +
                                       std::to_string(port));

        const int fd = ConnectTo(port);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, "hello", 5, MSG_NOSIGNAL), 5);
        EXPECT_EQ(ReadExactly(fd, 5), "hello");
        auto counted = [&](size_t connections) {
            return Polled(h, [&] {
                const auto s = status();
                return s.size() == 1 && s[0].Connections == connections && s[0].BytesIn == 5 &&
                       s[0].BytesOut == 5;
            });
        };
        EXPECT_TRUE(counted(1));
        ::close(fd);
        EXPECT_TRUE(counted(0));

        h.Engine.AddForward(spec);
        ASSERT_TRUE(Polled(h, [&] { return status().size() == 2; }));
        EXPECT_EQ(status()[1].Listening, "");
        EXPECT_NE(status()[1].Error, "");
        EXPECT_NE(status()[1].Id, added.Id);
        h.Engine.CloseForward(status()[1].Id);
        h.Engine.CloseForward(added.Id);
        ASSERT_TRUE(Polled(h, [&] { return status().empty(); }));
        const int refused = ConnectTo(port);
        EXPECT_LT(refused, 0);
        if (refused >= 0) ::close(refused);
    }
    EXPECT_TRUE(h.ShellUp());
}

} // namespace
} // namespace korvane
