// "Agent and default keys" against a real sshd: keys of a throw-away ssh-agent,
// the default files of ~/.ssh (HOME is a temporary folder), passphrases and the
// password asked through the engine's secret prompt.
#include "tests/engine/EngineHarness.h"
#include "tests/engine/TestAgent.h"
#include "tests/peers/SshdPeer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane {
namespace {

using testing::MakeKey;
using testing::TAgent;
using testing::TEngineHarness;
using testpeers::ReadTextFile;
using testpeers::TPeerFolder;
using testpeers::TPeerProcess;
using testpeers::TSshdPeer;

constexpr int AgentMethod = 3;

class AgentAndDefaultKeys : public ::testing::Test {
protected:
    TSshdPeer Sshd;
    TEngineHarness H;
    TPeerFolder Keys; // key files outside ~/.ssh
    std::string SshDir = H.Home.File(".ssh");

    AgentAndDefaultKeys() {
        ::unsetenv("SSH_AUTH_SOCK");
        ::mkdir(SshDir.c_str(), 0700);
        H.Engine.SetLogin(Sshd.User().Name);
        H.Engine.SetMethod(AgentMethod);
    }
    bool LogIn() {
        H.Engine.Connect("127.0.0.1", Sshd.Port(), ProtocolSSH2);
        return H.WaitConnected();
    }
    std::string Why() { return H.Engine.ErrorText(H.Engine.LastError()); }
};

TEST_F(AgentAndDefaultKeys, TheAgentsKeyLogsIn) {
    TAgent agent;
    Sshd.AuthorizeKey(MakeKey(Keys.File("agent_key"), "ed25519"));
    agent.Add(Keys.File("agent_key"));
    ASSERT_TRUE(LogIn()) << Why();
    EXPECT_TRUE(H.Secrets.empty());
}

// ssh-add takes the certificate beside the key as well; the server knows the key only
// through the CA that signed it.
TEST(AgentCertificate, AnAgentsCertifiedKeyLogsIn) {
    ::unsetenv("SSH_AUTH_SOCK");
    TPeerFolder keys;
    MakeKey(keys.File("ca"), "ed25519");
    TSshdPeer sshd({"ed25519"}, false, "TrustedUserCAKeys " + keys.File("ca.pub") + "\n");
    TEngineHarness h;
    TAgent agent;
    MakeKey(keys.File("certified"), "ed25519");
    const std::string sign = "ssh-keygen -q -s " + keys.File("ca") + " -I agent-cert -n " +
                             sshd.User().Name + " " + keys.File("certified.pub") +
                             " </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(sign.c_str()), 0);
    agent.Add(keys.File("certified"));
    h.Engine.SetLogin(sshd.User().Name);
    h.Engine.SetMethod(AgentMethod);
    h.Engine.Connect("127.0.0.1", sshd.Port(), ProtocolSSH2);
    ASSERT_TRUE(h.WaitConnected()) << h.Engine.ErrorText(h.Engine.LastError()) << sshd.LogText();
    EXPECT_NE(sshd.LogText().find("ID agent-cert"), std::string::npos);
}

TEST_F(AgentAndDefaultKeys, EachDefaultKeyFileLogsInWithoutAnAgent) {
    for (const char* type : {"ed25519", "ecdsa", "rsa"}) {
        SCOPED_TRACE(type);
        const std::string file = SshDir + "/id_" + type;
        Sshd.AuthorizeKey(MakeKey(file, type));
        H.Connected = H.Disconnected = 0;
        ASSERT_TRUE(LogIn()) << Why();
        EXPECT_TRUE(H.Secrets.empty());
        H.Engine.Disconnect();
        ASSERT_TRUE(H.WaitDisconnected());
        std::remove(file.c_str());
        std::remove((file + ".pub").c_str());
        testpeers::WriteTextFile(Sshd.AuthorizedKeysFile(), "", 0644);
    }
}

TEST_F(AgentAndDefaultKeys, AProtectedKeyAsksForItsPassphraseOnce) {
    Sshd.AuthorizeKey(MakeKey(SshDir + "/id_ecdsa", "ecdsa", "secret words"));
    H.SecretAnswer = "secret words";
    ASSERT_TRUE(LogIn()) << Why();
    ASSERT_EQ(H.Secrets.size(), 1u);
    EXPECT_EQ(H.Secrets[0].Kind, TSecretQuestion::KeyPassphrase);
    EXPECT_EQ(H.Secrets[0].KeyFile, SshDir + "/id_ecdsa");
}

// A protected key the server would not take is not asked about (its .pub is
// offered first); then the password is asked for, once.
TEST_F(AgentAndDefaultKeys, WithoutAnAcceptedKeyThePasswordIsAsked) {
    MakeKey(SshDir + "/id_ed25519", "ed25519", "unused");
    H.SecretAnswer = Sshd.User().Password;
    ASSERT_TRUE(LogIn()) << Why();
    ASSERT_EQ(H.Secrets.size(), 1u);
    EXPECT_EQ(H.Secrets[0].Kind, TSecretQuestion::Password);
    EXPECT_EQ(H.Secrets[0].Login, Sshd.User().Name);

    H.Engine.Disconnect();
    ASSERT_TRUE(H.WaitDisconnected());
    H.Connected = H.Disconnected = 0;
    H.SecretAnswer.reset(); // the user cancels
    EXPECT_FALSE(LogIn());
    EXPECT_EQ(H.Engine.LastError(), ErrorAuthentication);
    EXPECT_NE(Why().find("no password was given"), std::string::npos) << Why();
}

// Tried after the agent's keys, the configured file would come too late: the
// server ends the login after its sixth failure.
TEST_F(AgentAndDefaultKeys, TheConfiguredKeyFileGoesBeforeTheAgentsKeys) {
    TAgent agent;
    for (int i = 0; i < 7; ++i) {
        MakeKey(Keys.File("other" + std::to_string(i)), "ed25519");
        agent.Add(Keys.File("other" + std::to_string(i)));
    }
    Sshd.AuthorizeKey(MakeKey(Keys.File("chosen"), "ed25519"));
    H.Engine.SetIdentityFile(Keys.File("chosen"));
    ASSERT_TRUE(LogIn()) << Why();
}

} // namespace
} // namespace korvane
