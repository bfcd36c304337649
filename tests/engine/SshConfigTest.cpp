// Host aliases of an ssh config file read by libssh's parser, and the engine
// reaching the test sshd through one; HOME is a temporary folder.
#include "engine/SshConfig.h"

#include "engine/SshLogin.h"
#include "tests/engine/EngineHarness.h"
#include "tests/peers/SshdPeer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace korvane {
namespace {

using testing::TEngineHarness;
using testpeers::TPeerFolder;
using testpeers::WriteTextFile;

class SshConfigFile : public ::testing::Test {
protected:
    TPeerFolder Home;
    std::string SshDir = Home.File(".ssh");
    std::string Config = SshDir + "/config";
    SshConfigFile() {
        ::setenv("HOME", Home.Path().c_str(), 1);
        ::mkdir(SshDir.c_str(), 0700);
        WriteTextFile(Config, "Include " + SshDir +
                                  "/more.conf\n"
                                  "Include relative.conf\n"
                                  "Host db\n"
                                  "  Port 3300\n"
                                  "  ProxyJump ops@gate:2022,inner\n"
                                  "Host web db\n"
                                  "  HostName 10.1.2.3\n"
                                  "  Port 2200\n"
                                  "  User deploy\n"
                                  "  IdentityFile ~/.ssh/deploy_key\n"
                                  "Host *.example !bad web-? \"quoted\"\n"
                                  "  User wildcard\n");
        WriteTextFile(SshDir + "/relative.conf", "Host unreachable\n");
        WriteTextFile(SshDir + "/piped", "Host piped\n  ProxyCommand nc -x proxy %h %p\n");
        WriteTextFile(SshDir + "/more.conf", "Host=included\n  HostName 10.9.9.9\n");
    }
};

TEST_F(SshConfigFile, AliasesResolveFirstValueFirst) {
    struct Case {
        const char* Alias;
        const char* HostName;
        int Port;
        const char* User;
        std::string IdentityFile;
        const char* ProxyJump;
    } cases[] = {
        {"web", "10.1.2.3", 2200, "deploy", SshDir + "/deploy_key", ""},
        {"db", "10.1.2.3", 3300, "deploy", SshDir + "/deploy_key", "ops@gate:2022,inner"},
        {"included", "10.9.9.9", 22, "", "", ""},
        {"a.example", "a.example", 22, "wildcard", "", ""},
        {"unknown", "unknown", 22, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Alias);
        TSshHostConfig got = ResolveSshHost(c.Alias, {Config});
        EXPECT_EQ(got.ProxyCommand, "");
        EXPECT_EQ(got.HostName, c.HostName);
        EXPECT_EQ(got.Port, c.Port);
        EXPECT_EQ(got.User, c.User);
        EXPECT_EQ(got.IdentityFile, c.IdentityFile);
        EXPECT_EQ(got.ProxyJump, c.ProxyJump);
    }
}

// A proxy command would be a child process: the connection is refused instead.
TEST_F(SshConfigFile, AProxyCommandIsRefusedNotRun) {
    EXPECT_EQ(ResolveSshHost("piped", {SshDir + "/piped"}).ProxyCommand, "nc -x proxy %h %p");
    TEngineHarness h;
    h.Engine.SetSshConfigFiles({SshDir + "/piped"});
    h.UsePassword("u", "p");
    h.Engine.Connect("piped", DefaultSshPort, ProtocolSSH2);
    ASSERT_TRUE(h.WaitDisconnected());
    EXPECT_EQ(h.Engine.LastError(), ErrorInvalidArgument);
    EXPECT_NE(h.Engine.ErrorText(ErrorInvalidArgument).find("ProxyCommand"), std::string::npos);
}

TEST_F(SshConfigFile, ImportListsTheConcreteHostsOnly) {
    EXPECT_EQ(ConcreteHostAliases(Config), (std::vector<std::string>{"included", "db", "web"}));
    EXPECT_TRUE(ConcreteHostAliases(Home.File("missing")).empty());
}

// The alias brings host, port and user; a field the connection gives wins.
TEST(SshConfigLogin, AnAliasReachesTheServerAndTheConnectionsFieldsWin) {
    testpeers::TSshdPeer sshd;
    TEngineHarness h;
    const std::string config = h.Home.File("ssh_config");
    WriteTextFile(config, "Host test-alias\n  HostName 127.0.0.1\n  Port " +
                              std::to_string(sshd.Port()) + "\n  User " + sshd.User().Name +
                              "\nHost wrong-alias\n  HostName 127.0.0.1\n  Port 1\n"
                              "  User nobody-here\n");
    struct Case {
        const char* Alias;
        std::string Login;
        int Port;
    } cases[] = {
        {"test-alias", "", DefaultSshPort},
        {"wrong-alias", sshd.User().Name, sshd.Port()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Alias);
        h.UsePassword(c.Login, sshd.User().Password);
        h.Engine.SetSshConfigFiles({config});
        h.Connected = h.Disconnected = 0;
        h.Engine.Connect(c.Alias, c.Port, ProtocolSSH2);
        ASSERT_TRUE(h.WaitConnected()) << h.Engine.ErrorText(h.Engine.LastError());
        h.Engine.Disconnect();
        ASSERT_TRUE(h.WaitDisconnected());
    }
    // Host keys are asked about for the real host and port, not the alias.
    ASSERT_FALSE(h.Questions.empty());
    EXPECT_EQ(h.Questions[0].Host, "127.0.0.1");
    EXPECT_EQ(h.Questions[0].Port, sshd.Port());
}

} // namespace
} // namespace korvane
