// Agent forwarding against the real sshd: with it on (per connection or by the ssh
// config's ForwardAgent), ssh-add in the remote shell reaches the agent of this machine
// through the connection; off, the shell has no agent at all.
#include "tests/engine/EngineHarness.h"
#include "tests/engine/TestAgent.h"
#include "tests/peers/SshdPeer.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using testing::MakeKey;
using testing::TAgent;
using testing::TEngineHarness;
using testpeers::TPeerFolder;
using testpeers::TSshdPeer;

// Runs ssh-add -l in the remote shell; what it printed up to its end mark.
std::string ListRemoteKeys(TEngineHarness& h) {
    const size_t from = h.Text.size();
    h.Engine.Send("ssh-add -l; echo \"sock=${SSH_AUTH_SOCK:-unset}\"; echo list''ed\r");
    if (!h.Pump([&] { return h.Text.find("listed", from) != std::string::npos; }))
        return "(no answer)";
    return h.Text.substr(from);
}

TEST(AgentForwarding, TheRemoteShellUsesTheLocalAgentOnlyWhenAsked) {
    TSshdPeer sshd;
    TPeerFolder keys;
    TAgent agent;
    MakeKey(keys.File("lent"), "ed25519");
    agent.Add(keys.File("lent"));
    struct TCase {
        const char* Name;
        bool PerConnection;
        const char* ConfigValue; // ForwardAgent of the alias; nullptr: no line
        bool Forwarded;
    };
    for (const TCase& c :
         {TCase{"connection", true, nullptr, true}, TCase{"config yes", false, "yes", true},
          TCase{"config no", false, "no", false}, TCase{"off", false, nullptr, false}}) {
        SCOPED_TRACE(c.Name);
        TEngineHarness h;
        h.UsePassword(sshd.User().Name, sshd.User().Password);
        h.Engine.SetForwardAgent(c.PerConnection);
        const std::string config = h.Home.File("ssh_config");
        testpeers::WriteTextFile(
            config,
            "Host lender\n  HostName 127.0.0.1\n  Port " + std::to_string(sshd.Port()) + "\n" +
                (c.ConfigValue ? "  ForwardAgent " + std::string(c.ConfigValue) + "\n" : ""));
        h.Engine.SetSshConfigFiles({config});
        h.Engine.Connect("lender", sshd.Port(), ProtocolSSH2);
        ASSERT_TRUE(h.WaitConnected()) << h.Engine.ErrorText(h.Engine.LastError());
        ASSERT_TRUE(h.SetPrompt());
        const std::string listed = ListRemoteKeys(h);
        if (c.Forwarded) {
            EXPECT_NE(listed.find("test (ED25519)"), std::string::npos) << listed;
            EXPECT_EQ(listed.find("sock=unset"), std::string::npos) << listed;
            // Twice: each use is a channel of its own.
            EXPECT_NE(ListRemoteKeys(h).find("test (ED25519)"), std::string::npos);
        } else {
            EXPECT_NE(listed.find("Could not open a connection to your authentication agent"),
                      std::string::npos)
                << listed;
            EXPECT_NE(listed.find("sock=unset"), std::string::npos) << listed;
        }
    }
}

// Asked for without an agent here: the connection works and says why nothing is lent.
TEST(AgentForwarding, NoLocalAgentIsToldAndTheShellStillWorks) {
    TSshdPeer sshd;
    ::unsetenv("SSH_AUTH_SOCK");
    TEngineHarness h;
    h.UsePassword(sshd.User().Name, sshd.User().Password);
    h.Engine.SetForwardAgent(true);
    h.Engine.Connect("127.0.0.1", sshd.Port(), ProtocolSSH2);
    ASSERT_TRUE(h.WaitConnected()) << h.Engine.ErrorText(h.Engine.LastError());
    EXPECT_NE(h.Engine.StateText(StateConnected).find("SSH_AUTH_SOCK unset"), std::string::npos)
        << h.Engine.StateText(StateConnected);
    ASSERT_TRUE(h.SetPrompt());
    EXPECT_NE(ListRemoteKeys(h).find("sock=unset"), std::string::npos);
}

} // namespace
} // namespace korvane
