// Host aliases of an ssh config file read by libssh's parser and by our own index,
// and the engine reaching the test sshd through one; HOME is a temporary folder.
#include "engine/SshConfig.h"

#include "engine/SshConfigLine.h"
#include "engine/SshEnvironment.h"
#include "engine/SshHostIndex.h"
#include "engine/SshLogin.h"
#include "tests/engine/EngineHarness.h"
#include "tests/peers/SshdPeer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane {
namespace {

using testing::TEngineHarness;
using testpeers::TPeerFolder;
using testpeers::WriteTextFile;

// Each test gets a temporary HOME holding .ssh/config and side files. HOME is set before anything
// is written, so "~/.ssh/deploy_key" expands to SshDir + "/deploy_key" in the expected values.
class SshConfigFile : public ::testing::Test {
protected:
    TPeerFolder Home;
    std::string SshDir = Home.File(".ssh");
    std::string Config = SshDir + "/config";
    SshConfigFile() {
        ::setenv("HOME", Home.Path().c_str(), 1);
        ::mkdir(SshDir.c_str(), 0700);
        // db is named in two blocks: its own Port 3300 comes first and wins, while HostName, User
        // and IdentityFile come from the later "Host web db" block. The pattern line mixes a
        // wildcard, a negation, a single-character wildcard and a quoted name.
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
        // The relative Include's host "unreachable" does not show up among the concrete aliases
        // below.
        WriteTextFile(SshDir + "/relative.conf", "Host unreachable\n");
        // No Include names this file; tests hand it over as a config file of its own.
        WriteTextFile(SshDir + "/piped", "Host piped\n  ProxyCommand nc -x proxy %h %p\n");
        // "Host=included" uses the '=' separator instead of a space.
        WriteTextFile(SshDir + "/more.conf", "Host=included\n  HostName 10.9.9.9\n");
    }
};

// "a.example" takes its User from the *.example pattern. "unknown" matches nothing and falls back
// to its own name, port 22 and no user.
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
    TSshHostIndex index; // the import's reader must agree with libssh's
    index.Read(Config);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Alias);
        // ResolveSshHost is checked on every field. The index is compared only on host, port and
        // user.
        TSshHostConfig got = ResolveSshHost(c.Alias, {Config});
        EXPECT_EQ(got.ProxyCommand, "");
        EXPECT_EQ(got.HostName, c.HostName);
        EXPECT_EQ(got.Port, c.Port);
        EXPECT_EQ(got.User, c.User);
        EXPECT_EQ(got.IdentityFile, c.IdentityFile);
        EXPECT_EQ(got.ProxyJump, c.ProxyJump);
        TSshHostOptions own = index.Resolve(c.Alias, "local");
        EXPECT_EQ(own.HostName, c.HostName);
        EXPECT_EQ(own.Port, c.Port);
        EXPECT_EQ(own.User, c.User);
    }
}

// A proxy command would be a child process: the connection is refused instead.
TEST_F(SshConfigFile, AProxyCommandIsRefusedNotRun) {
    // The ProxyCommand value is read as text, and the connect that follows must not run it.
    EXPECT_EQ(ResolveSshHost("piped", {SshDir + "/piped"}).ProxyCommand, "nc -x proxy %h %p");
    TEngineHarness h;
    h.Engine.SetSshConfigFiles({SshDir + "/piped"});
    h.UsePassword("u", "p");
    h.Engine.Connect("piped", DefaultSshPort, ProtocolSSH2);
    ASSERT_TRUE(h.WaitDisconnected());
    // The connect ends in a disconnect with ErrorInvalidArgument, whose text names ProxyCommand.
    EXPECT_EQ(h.Engine.LastError(), ErrorInvalidArgument);
    EXPECT_NE(h.Engine.ErrorText(ErrorInvalidArgument).find("ProxyCommand"), std::string::npos);
}

TEST_F(SshConfigFile, ImportListsTheConcreteHostsOnly) {
    // The order follows the reading: the first Include's host, then db, web and the quoted name.
    // Patterns with '*', '?' or '!' are left out, and db, though named twice, is listed once.
    EXPECT_EQ(ConcreteHostAliases(Config),
              (std::vector<std::string>{"included", "db", "web", "quoted"}));
    // A missing file gives an empty list, not an error.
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
    // An empty Login or DefaultSshPort leaves those fields to the alias. wrong-alias passes both,
    // overriding its Port 1 and its unknown user, and can connect only because the connection's
    // values win.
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
        // Counters are reset so each round waits for its own connect and disconnect.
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

// Where libssh's reading has turns of its own, the index takes the same ones.
TEST_F(SshConfigFile, TheIndexReadsAsLibsshDoes) {
    const std::string tricky = SshDir + "/tricky";
    // jump-a gets Port 2201 from the later "Host real-a" block once its HostName is real-a.
    // Includes inside Host blocks, a Match originalhost, a negated pattern and a catch-all give
    // the other cases, where the index only has to agree with libssh.
    WriteTextFile(tricky, "Host jump-a\n  HostName real-a\n"
                          "Host real-a\n  Port 2201\n"
                          "Host guarded\n  Include " +
                              SshDir +
                              "/guarded.conf\n"
                              "Host other\n  Include " +
                              SshDir +
                              "/other.conf\n"
                              "Match originalhost m-*\n  User matched\n"
                              "Host neg-* !neg-no\n  Port 2300\n"
                              "Host *\n  User everyone\n");
    WriteTextFile(SshDir + "/guarded.conf", "Port 2400\n");
    WriteTextFile(SshDir + "/other.conf", "Port 2500\nHost *\n  User only-other\n");
    TSshHostIndex index;
    index.Read(tricky);
    for (const char* alias :
         {"jump-a", "real-a", "guarded", "other", "m-1", "neg-yes", "neg-no", "plain"}) {
        SCOPED_TRACE(alias);
        const TSshHostConfig libssh = ResolveSshHost(alias, {tricky});
        const TSshHostOptions own = index.Resolve(alias, "local");
        EXPECT_EQ(own.HostName, libssh.HostName);
        EXPECT_EQ(own.Port, libssh.Port);
        EXPECT_EQ(own.User, libssh.User);
    }
    // These two values are pinned directly, so agreement on a wrong result would not pass.
    EXPECT_EQ(index.Resolve("jump-a", "local").Port, 2201);
    EXPECT_EQ(index.Resolve("plain", "local").User, "everyone");
}

// Lines without their values, bad numbers and open quotes are passed over.
TEST_F(SshConfigFile, OddLinesDoNoHarm) {
    const std::string odd = SshDir + "/odd";
    // Keywords without values, an unterminated quote, an out-of-range port, a hex port and
    // malformed SetEnv entries, followed by a Match exec block.
    WriteTextFile(odd, "Host\nMatch\nHostName\nPort\nInclude\nSetEnv\nSendEnv\n"
                       "Host \"open quote\n  Port 99999\n  User\n"
                       "Host odd\n  Port 0x16\n  Port 2022\n  SetEnv =x NOVALUE A=1\n"
                       "Match all exec\n  User never\n"
                       "Host *\n  User last\n");
    TSshHostIndex index;
    index.Read(odd);
    // A bare "Host" adds no alias, while the unterminated quote still yields "open quote".
    EXPECT_EQ(index.Aliases(), (std::vector<std::string>{"open quote", "odd"}));
    const TSshHostOptions o = index.Resolve("odd", "local");
    EXPECT_EQ(o.Port, 22); // the first Port line was bad, and the first one wins
    EXPECT_EQ(o.User, "last");
    // "=x" and "NOVALUE" are dropped; only A=1 is kept.
    EXPECT_EQ(o.SetEnv, (TEnvironment{{"A", "1"}}));
    // The Match exec block is reported once as "Match exec". Its "User never" is not applied, so
    // the User of "Host *" wins.
    EXPECT_EQ(index.Ignored(), (std::vector<std::string>{"Match exec"}));
}

// As ssh: the first value wins; a ForwardAgent socket path is not taken as "yes".
TEST_F(SshConfigFile, ForwardingOfAgentAndX11) {
    const std::string lending = SshDir + "/lending";
    // "Yes" counts as yes, and the later "no" loses to it. lend's ForwardX11 no comes before the
    // catch-all's yes.
    WriteTextFile(lending, "Host lend\n  ForwardAgent Yes\n  ForwardAgent no\n  ForwardX11 no\n"
                           "Host *\n  ForwardX11 yes\n  ForwardAgent /run/agent.sock\n");
    TSshHostIndex index;
    index.Read(lending);
    const TSshHostOptions lend = index.Resolve("lend", "local"), other = index.Resolve("x", "l");
    EXPECT_TRUE(lend.ForwardAgent);
    EXPECT_FALSE(lend.ForwardX11);
    // A socket path in place of yes/no leaves agent forwarding off.
    EXPECT_FALSE(other.ForwardAgent);
    EXPECT_TRUE(other.ForwardX11);
}

TEST(SshConfigLines, WhatRunsAProgramIsFound) {
    struct Case {
        const char* Line;
        const char* Command;
    } cases[] = {
        {"Match exec \"touch x\"", "Match exec"},
        {"  match Host a !EXEC b", "Match exec"},
        {"Match all exec true", "Match exec"},
        {"Match host exec", ""}, // a host called "exec"
        {"Match canonical host x", ""},
        {"LocalCommand=ls", "LocalCommand"},
        {"KnownHostsCommand = /bin/x %H", "KnownHostsCommand"},
        {"ProxyCommand nc %h %p", ""}, // stored, never run: the login refuses it
        {"# Match exec x", ""},
        {"Match=\"exec\" ls", "Match exec"},
        {"Match host \"a b\" exec x", "Match exec"}, // one value with a space
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        TSshConfigLine line;
        (void)ParseSshConfigLine(c.Line, line);
        EXPECT_EQ(CommandOfLine(line), c.Command);
    }
}

// libssh runs a Match exec command while it reads the file, on every level of a
// self-including file: none of it may run, and the connection works on.
TEST(SshConfigLogin, LinesThatRunCommandsAreIgnoredAndSaidSo) {
    testpeers::TSshdPeer sshd;
    TEngineHarness h;
    const std::string dir = h.Home.Path();
    const std::string canary = h.Home.File("CANARY");
    const std::string config = h.Home.File("ssh_config");
    // Were a block applied, its first values would win and the login would fail.
    WriteTextFile(config, "Match exec \"touch " + canary +
                              "\"\n  User nobody-here\n"
                              "Include " +
                              dir + "/inc.conf\nInclude " + dir +
                              "/self.conf\n"
                              "Host test-alias\n  HostName 127.0.0.1\n  Port " +
                              std::to_string(sshd.Port()) + "\n  User " + sshd.User().Name +
                              "\n  LocalCommand touch " + canary + "\n");
    // Match exec in an included file, behind a "host *" criterion.
    WriteTextFile(dir + "/inc.conf", "Match host * exec \"touch " + canary + "\"\n  Port 1\n");
    // The file includes itself, so reading has to stop recursing while still skipping its Match
    // exec.
    WriteTextFile(dir + "/self.conf",
                  "Include " + dir + "/self.conf\nMatch exec \"touch " + canary + "\"\n");
    // The empty login leaves the user to the alias.
    h.UsePassword("", sshd.User().Password);
    h.Engine.SetSshConfigFiles({config});
    h.Engine.Connect("test-alias", DefaultSshPort, ProtocolSSH2);
    ASSERT_TRUE(h.WaitConnected()) << h.Engine.ErrorText(h.Engine.LastError());
    // The state text names each kind of ignored line once, though Match exec occurs on several
    // levels.
    EXPECT_EQ(h.Engine.StateText(StateConnected),
              "Connected; ssh config: Match exec, LocalCommand lines ignored");
    h.Engine.Disconnect();
    ASSERT_TRUE(h.WaitDisconnected());
    // ResolveSshHost must skip the Match exec block too, or its User nobody-here would win. The
    // canary check comes after this call, so it covers this call as well.
    EXPECT_EQ(ResolveSshHost("test-alias", {config}).User, sshd.User().Name);
    EXPECT_NE(::access(canary.c_str(), F_OK), 0) << "a command of the ssh config ran";
}

// SendEnv adds up over the blocks ("-pattern" takes back); the first SetEnv line is the list.
TEST_F(SshConfigFile, TheSessionEnvironmentOfAHost) {
    const std::string env = SshDir + "/env";
    // SendEnv collects {KV_*, EDITOR} for app: the catch-all's -OTHER removes OTHER. app's SetEnv
    // line is its whole list, so KV_SET keeps "one" and KV_LATE never reaches app.
    WriteTextFile(env, "Host app\n  SendEnv KV_* OTHER\n  SetEnv KV_SET=one KV_SET=dup LANG=de_DE\n"
                       "Host *\n  SendEnv -OTHER EDITOR\n  SetEnv KV_LATE=never\n");
    TSshHostIndex index;
    index.Read(env);
    const TSshHostOptions app = index.Resolve("app", "local");
    EXPECT_EQ(app.SendEnv, (std::vector<std::string>{"KV_*", "EDITOR"}));
    // The local environment; "broken" has no '=', and PATH matches no SendEnv pattern.
    const std::vector<std::string> own{"LANG=en_US.UTF-8", "LC_TIME=C", "KV_A=a", "OTHER=o",
                                       "PATH=/bin",        "EDITOR=vi", "broken"};
    struct Case {
        const char* Alias;
        bool SendLocale;
        const char* Connection; // the connection's own list
        TEnvironment Expected;
    } cases[] = {
        {"app",
         true,
         "",
         {{"LANG", "de_DE"}, {"LC_TIME", "C"}, {"KV_A", "a"}, {"EDITOR", "vi"}, {"KV_SET", "one"}}},
        // A legacy encoding: only the locale the user sets goes.
        {"app", false, "", {{"KV_A", "a"}, {"EDITOR", "vi"}, {"KV_SET", "one"}, {"LANG", "de_DE"}}},
        {"elsewhere",
         true,
         "",
         {{"LANG", "en_US.UTF-8"}, {"LC_TIME", "C"}, {"EDITOR", "vi"}, {"KV_LATE", "never"}}},
        {"elsewhere", false, "", {{"EDITOR", "vi"}, {"KV_LATE", "never"}}},
        {"elsewhere",
         false,
         "LANG=ru_RU.KOI8-R EDITOR=\"vim -u x\" junk =x KV_LATE=",
         {{"EDITOR", "vim -u x"}, {"KV_LATE", ""}, {"LANG", "ru_RU.KOI8-R"}}},
    };
    // Local names keep their place with values replaced. In the first case LANG stays first but
    // takes de_DE from SetEnv. Without the locale, LANG comes instead after KV_SET as a SetEnv
    // addition. The connection's list beats SetEnv and drops "junk" and "=x".
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Alias) + (c.SendLocale ? " utf-8 " : " legacy ") + c.Connection);
        EXPECT_EQ(SshSessionEnvironment(index.Resolve(c.Alias, "local"), own, c.SendLocale,
                                        ParseEnvironmentList(c.Connection)),
                  c.Expected);
    }
}

// The shell sees what the server accepted; a refused variable does not stop the login.
TEST(SshConfigLogin, TheLocaleAndTheConfigsVariablesReachTheShell) {
    // The server accepts only these names, so REFUSED_VAR from SetEnv is refused while the login
    // goes on.
    testpeers::TSshdPeer sshd({"ed25519"}, false, "AcceptEnv LANG LC_* KV_*\n");
    TEngineHarness h;
    ::setenv("LANG", "C.UTF-8", 1);
    ::setenv("KV_SENT", "sent", 1);
    const std::string config = h.Home.File("ssh_config");
    WriteTextFile(config, "Host env-*\n  HostName 127.0.0.1\n  Port " +
                              std::to_string(sshd.Port()) + "\n  User " + sshd.User().Name +
                              "\n  SendEnv KV_SENT\n  SetEnv KV_SET=set REFUSED_VAR=x\n");
    struct Case {
        bool SendLocale;
        const char* Connection;
        const char* Expected;
    } cases[] = {
        {true, "", "<C.UTF-8|set|sent|unset>"},
        {false, "", "<|set|sent|unset>"},
        {false, "LANG=C KV_SET=mine", "<C|mine|sent|unset>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Expected);
        h.Text.clear();
        h.Connected = h.Disconnected = 0;
        h.UsePassword("", sshd.User().Password);
        h.Engine.SetSshConfigFiles({config});
        h.Engine.SetSendLocale(c.SendLocale);
        h.Engine.SetEnvironment(c.Connection);
        h.Engine.Connect("env-alias", DefaultSshPort, ProtocolSSH2);
        ASSERT_TRUE(h.WaitConnected()) << h.Engine.ErrorText(h.Engine.LastError());
        // "${REFUSED_VAR-unset}" prints "unset" only when the variable is absent, which tells a
        // refused variable apart from an empty one.
        h.Engine.Send("echo \"<$LANG|$KV_SET|$KV_SENT|${REFUSED_VAR-unset}>\"\r");
        EXPECT_TRUE(h.WaitText(c.Expected)) << h.Text;
        h.Engine.Disconnect();
        ASSERT_TRUE(h.WaitDisconnected());
    }
    ::unsetenv("KV_SENT");
}

} // namespace
} // namespace korvane
