// Connections through every proxy kind, each against a real proxy server.
#include "tests/engine/EngineHarness.h"
#include "tests/peers/ProxyPeers.h"
#include "tests/peers/SshdPeer.h"
#include "tests/peers/TelnetdPeer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvane {
namespace {

using testing::TEngineHarness;
using namespace testpeers;

// Fixture around one sshd peer. Each proxy case logs in to that peer through a proxy and proves
// the shell works by echoing a marker.
class ProxyEngine : public ::testing::Test {
protected:
    // Every proxied SSH login in this fixture ends at this peer. The SOCKS4 and HTTP proxy peers
    // below are built from it or from its port.
    TSshdPeer Sshd;

    // Logs in through the proxy and runs one command; returns "" or why not.
    std::string SshThrough(const TProxySettings& proxy) {
        TEngineHarness h;
        // The unknown host key is accepted for this one connection, so no prompt blocks the
        // connect.
        h.Answer = THostKeyAnswer::AcceptOnce;
        h.UsePassword(Sshd.User().Name, Sshd.User().Password);
        h.Engine.SetProxyKind(proxy.Kind);
        h.Engine.SetProxyHost(proxy.Host);
        h.Engine.SetProxyPort(proxy.Port);
        h.Engine.SetProxyLogin(proxy.Login);
        h.Engine.SetProxyPassword(proxy.Password);
        h.Engine.Connect("127.0.0.1", Sshd.Port(), ProtocolSSH2);
        // On failure the engine's text for its last error is returned, so the trace names the
        // reason. The empty string is kept for success only.
        if (!h.WaitConnected()) return h.Engine.ErrorText(h.Engine.LastError());
        // The two quotes split the marker in the typed command. The echoed command line therefore
        // never contains THROUGHPROXY. Only the shell's output, where the empty quotes vanish,
        // satisfies WaitText below.
        h.Engine.Send("echo THROUGH''PROXY\r");
        return h.WaitText("THROUGHPROXY") ? "" : "no shell output";
    }
};

TEST_F(ProxyEngine, SshThroughEachProxyKind) {
    TMicrosocksPeer socks5;
    TMicrosocksPeer socks5Login("kvproxy", "proxy-pw");
    // SOCKS4 and SOCKS4a cases go through this peer, built from the sshd. The SOCKS5 cases use the
    // microsocks peers.
    TSshSocksPeer sshSocks(Sshd);
    TTinyproxyPeer http(Sshd.Port());
    TTinyproxyPeer httpLogin(Sshd.Port(), "kvproxy", "proxy-pw");
    struct TCase {
        const char* Name;
        TProxySettings Proxy;
    };
    const TCase cases[] = {
        {"SOCKS4", {ProxySocks4, "127.0.0.1", sshSocks.Port(), "", ""}},
        {"SOCKS4a", {ProxySocks4a, "127.0.0.1", sshSocks.Port(), "", ""}},
        {"SOCKS5", {ProxySocks5, "127.0.0.1", socks5.Port(), "", ""}},
        {"SOCKS5 login", {ProxySocks5, "127.0.0.1", socks5Login.Port(), "kvproxy", "proxy-pw"}},
        {"HTTP CONNECT", {ProxyHttp, "127.0.0.1", http.Port(), "", ""}},
        {"HTTP CONNECT login", {ProxyHttp, "127.0.0.1", httpLogin.Port(), "kvproxy", "proxy-pw"}},
    };
    for (const TCase& c : cases) {
        // All cases share one EXPECT, so the trace labels a failure with the case name.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(SshThrough(c.Proxy), "");
    }
}

TEST_F(ProxyEngine, SystemProxyComesFromTheEnvironment) {
    TMicrosocksPeer socks5;
    ::setenv("all_proxy", ("socks5h://127.0.0.1:" + std::to_string(socks5.Port())).c_str(), 1);
    ::setenv("no_proxy", "", 1);
    // With ProxySystem the host and port given here are empty and zero. The proxy must come from
    // all_proxy, and no_proxy was set empty so an inherited value cannot exempt the target.
    EXPECT_EQ(SshThrough({ProxySystem, "", 0, "", ""}), "");
    // A proxy that does not listen proves the variable was used.
    ::setenv("all_proxy", ("socks5h://127.0.0.1:" + std::to_string(FreePort())).c_str(), 1);
    // The error text must mention "proxy", so the failure is blamed on the proxy rather than on
    // the server.
    EXPECT_NE(SshThrough({ProxySystem, "", 0, "", ""}).find("proxy"), std::string::npos);
    ::unsetenv("all_proxy");
    ::unsetenv("no_proxy");
}

TEST_F(ProxyEngine, FailingProxyIsNamedInTheError) {
    TMicrosocksPeer socks5Login("kvproxy", "proxy-pw");
    TTinyproxyPeer httpLogin(Sshd.Port(), "kvproxy", "proxy-pw");
    // Nothing listens on this port. The "proxy not listening" case uses it.
    int deadPort = FreePort();
    struct TCase {
        const char* Name;
        TProxySettings Proxy;
    };
    const TCase cases[] = {
        {"wrong proxy login", {ProxySocks5, "127.0.0.1", socks5Login.Port(), "kvproxy", "wrong"}},
        {"no HTTP proxy login", {ProxyHttp, "127.0.0.1", httpLogin.Port(), "", ""}},
        {"proxy not listening", {ProxyHttp, "127.0.0.1", deadPort, "", ""}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TEngineHarness h;
        h.Engine.SetProxyKind(c.Proxy.Kind);
        h.Engine.SetProxyHost(c.Proxy.Host);
        h.Engine.SetProxyPort(c.Proxy.Port);
        h.Engine.SetProxyLogin(c.Proxy.Login);
        h.Engine.SetProxyPassword(c.Proxy.Password);
        h.Engine.Connect("127.0.0.1", Sshd.Port(), ProtocolSSH2);
        ASSERT_TRUE(h.WaitDisconnected());
        // Each case must end in a disconnect with ErrorProxy. A refused connect to the proxy
        // counts as a proxy error too.
        EXPECT_EQ(h.Engine.LastError(), ErrorProxy);
        EXPECT_NE(h.Engine.ErrorText(ErrorProxy).find("127.0.0.1:" + std::to_string(c.Proxy.Port)),
                  std::string::npos)
            << h.Engine.ErrorText(ErrorProxy);
    }
}

TEST(ProxyEngineSilent, DisconnectWhileTheProxyNeverAnswersEndsWithoutError) {
    // Accepts TCP (the kernel does) and never says a word of SOCKS.
    int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A zeroed address leaves port 0, so bind takes any free port. getsockname then reads the
    // chosen port back into addr.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(silent, 4), 0);
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len);
    // The same stall is tried for SSH and for Telnet.
    for (int protocol : {ProtocolSSH2, ProtocolTelnet}) {
        SCOPED_TRACE(protocol);
        TEngineHarness h;
        h.Engine.SetProxyKind(ProxySocks5);
        h.Engine.SetProxyHost("127.0.0.1");
        h.Engine.SetProxyPort(ntohs(addr.sin_port));
        h.Engine.SetConnectTimeout(600);
        // Port 22 is never reached, because the silent proxy never relays. The target only fills
        // the SOCKS request.
        h.Engine.Connect("127.0.0.1", 22, protocol);
        // Pumping goes on until the engine has reported some state, so the disconnect lands while
        // the proxy handshake is pending.
        ASSERT_TRUE(h.Pump([&] { return !h.States.empty(); }));
        h.Engine.Disconnect(true);
        ASSERT_TRUE(h.WaitDisconnected());
        // A user disconnect during the stalled handshake leaves no error and no Connected event.
        EXPECT_EQ(h.Engine.LastError(), 0);
        EXPECT_EQ(h.Connected, 0);
    }
    ::close(silent);
}

// The telnetd's "login: " prompt coming back through SOCKS5 proves that the relay carries the
// session.
TEST(ProxyTelnet, TelnetThroughSocks5) {
    TTelnetdPeer telnetd;
    TMicrosocksPeer socks5;
    TEngineHarness h;
    h.Engine.SetProxyKind(ProxySocks5);
    h.Engine.SetProxyHost("127.0.0.1");
    h.Engine.SetProxyPort(socks5.Port());
    h.Engine.Connect("127.0.0.1", telnetd.Port(), ProtocolTelnet);
    ASSERT_TRUE(h.WaitConnected());
    EXPECT_TRUE(h.WaitText("login: "));
}

} // namespace
} // namespace korvane
