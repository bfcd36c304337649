// Jump hosts against real sshds on loopback: each hop a server of its own, the
// target reached over direct-tcpip channels, every host key asked once.
#include "engine/JumpChain.h"
#include "engine/SshLogin.h"
#include "tests/engine/EngineHarness.h"
#include "tests/peers/SshdPeer.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using testing::TEngineHarness;
using testpeers::TSshdPeer;

// Builds a hop to a loopback sshd with the given password. The login comes from the peer, and
// Method is the same value that UsePassword gives the engine for its own login.
TJumpHop PasswordHop(const TSshdPeer& sshd, const std::string& password) {
    TJumpHop hop;
    hop.Host = "127.0.0.1";
    hop.Port = sshd.Port();
    hop.Login = sshd.User().Name;
    hop.Password = password;
    hop.Method = 1;
    return hop;
}

std::vector<int> AskedPorts(const TEngineHarness& h) {
    std::vector<int> ports;
    for (const THostKeyQuestion& q : h.Questions)
        ports.push_back(q.Port);
    return ports;
}

// Items are split on commas and surrounding spaces are dropped. The login runs up to the last '@',
// so "me@host@x" gives login "me@host" and host "x". A missing port becomes 22, and an IPv6 host
// needs brackets to carry a port. The bad lists are: empty, an empty port, a port out of range, a
// non-numeric port, an empty item, a bare "::1", an unclosed bracket, and a login with no host.
TEST(JumpList, ParsesWhatProxyJumpWrites) {
    std::vector<TJumpHop> hops;
    std::string error;
    ASSERT_TRUE(ParseJumpList("ops@gate:2022, inner,[::1]:23,me@host@x", hops, error)) << error;
    ASSERT_EQ(hops.size(), 4u);
    EXPECT_EQ(hops[0].Login + "|" + hops[0].Host + "|" + std::to_string(hops[0].Port),
              "ops|gate|2022");
    EXPECT_EQ(hops[1].Login + "|" + hops[1].Host + "|" + std::to_string(hops[1].Port), "|inner|22");
    EXPECT_EQ(hops[2].Host + "|" + std::to_string(hops[2].Port), "::1|23");
    EXPECT_EQ(hops[3].Login + "|" + hops[3].Host, "me@host|x");
    for (const char* bad : {"", "gate:", "gate:99999", "gate:22x", "a,,b", "::1", "[::1", "u@"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseJumpList(bad, hops, error));
        EXPECT_FALSE(error.empty());
    }
}

// One and two jumps: the shell of the target works, and the host key of each
// server is asked about once, nearest first.
TEST(JumpHosts, ChainsOfOneAndTwoJumpsReachTheTarget) {
    // The three servers are started once and reused. Each pass builds a new harness, and so a new
    // HOME and known_hosts, so every host key is asked about again.
    TSshdPeer target, first, second;
    for (int jumps = 1; jumps <= 2; ++jumps) {
        SCOPED_TRACE(jumps);
        TEngineHarness h;
        // Hops go nearest first. The target's own login is the engine's, set by UsePassword.
        std::vector<TJumpHop> hops = {PasswordHop(first, first.User().Password)};
        if (jumps == 2) hops.push_back(PasswordHop(second, second.User().Password));
        h.Engine.SetJumpHosts(hops);
        h.UsePassword(target.User().Name, target.User().Password);
        h.Engine.Connect("127.0.0.1", target.Port(), ProtocolSSH2);
        ASSERT_TRUE(h.WaitConnected()) << h.Engine.ErrorText(h.Engine.LastError());
        ASSERT_TRUE(h.SetPrompt());
        // The quotes split the word, so the echo of the typed command cannot match "throughjumps";
        // only the command's output can.
        h.Engine.Send("echo through''jumps\r");
        EXPECT_TRUE(h.WaitText("throughjumps"));
        std::vector<int> expected = {first.Port()};
        if (jumps == 2) expected.push_back(second.Port());
        expected.push_back(target.Port());
        EXPECT_EQ(AskedPorts(h), expected);
        h.Engine.Disconnect();
        ASSERT_TRUE(h.WaitDisconnected());
        // A disconnect the engine was asked for leaves LastError at 0.
        EXPECT_EQ(h.Engine.LastError(), 0);
    }
}

// With a wrong jump password the connection never comes up, and the error is reported as the
// hop's.
TEST(JumpHosts, AWrongPasswordOnTheJumpHostSaysSo) {
    TSshdPeer target, jump;
    TEngineHarness h;
    h.Engine.SetJumpHosts({PasswordHop(jump, "not-the-password")});
    h.UsePassword(target.User().Name, target.User().Password);
    h.Engine.Connect("127.0.0.1", target.Port(), ProtocolSSH2);
    ASSERT_TRUE(h.WaitDisconnected());
    EXPECT_EQ(h.Connected, 0);
    EXPECT_EQ(h.Engine.LastError(), ErrorAuthentication);
    const std::string why = h.Engine.ErrorText(h.Engine.LastError());
    // rfind with position 0 is a prefix test: the text must begin with the hop's name.
    EXPECT_EQ(why.rfind("Jump host 127.0.0.1: Authentication failed", 0), 0u) << why;
    EXPECT_EQ(AskedPorts(h), std::vector<int>{jump.Port()}); // the target was never reached
}

// A ProxyJump of the config file: the hop logs in with the engine's own prompts.
TEST(JumpHosts, AConfigProxyJumpIsFollowedWithOurPrompts) {
    TSshdPeer target, jump;
    TEngineHarness h;
    const std::string config = h.Home.File("ssh_config");
    testpeers::WriteTextFile(config, "Host behind\n  HostName 127.0.0.1\n  Port " +
                                         std::to_string(target.Port()) + "\n  ProxyJump " +
                                         jump.User().Name +
                                         "@127.0.0.1:" + std::to_string(jump.Port()) + "\n");
    h.Engine.SetSshConfigFiles({config});
    // The hop's password comes through the secret prompt. The target's password is set directly,
    // so it is never asked.
    h.SecretAnswer = jump.User().Password; // no keys in HOME: the hop asks for its password
    h.UsePassword(target.User().Name, target.User().Password);
    // DefaultSshPort is passed, and the Port line of the config gives the real target port.
    h.Engine.Connect("behind", DefaultSshPort, ProtocolSSH2);
    ASSERT_TRUE(h.WaitConnected()) << h.Engine.ErrorText(h.Engine.LastError());
    // Exactly one secret question, a password for the jump's port; the target's login asks
    // nothing.
    ASSERT_EQ(h.Secrets.size(), 1u);
    EXPECT_EQ(h.Secrets[0].Kind, TSecretQuestion::Password);
    EXPECT_EQ(h.Secrets[0].Port, jump.Port());
    EXPECT_EQ(AskedPorts(h), (std::vector<int>{jump.Port(), target.Port()}));
}

} // namespace
} // namespace korvane
