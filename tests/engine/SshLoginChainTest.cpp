// Logins of several steps against a real sshd (AuthenticationMethods chains),
// the server's own keyboard-interactive questions with a real one-time-password
// PAM module (pam_oath), and keys with an OpenSSH certificate.
#include "engine/KeyHolder.h"
#include "engine/SshLogin.h"
#include "tests/engine/EngineHarness.h"
#include "tests/peers/OathUser.h"
#include "tests/peers/SshdPeer.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace korvane {
namespace {

using testing::TEngineHarness;
using testpeers::ReadTextFile;
using testpeers::TOathUser;
using testpeers::TPeerFolder;
using testpeers::TSshdPeer;
using testpeers::TTestUser;
using testpeers::WriteTextFile;

constexpr int PasswordMethod = 1, KeyMethod = 2, AgentMethod = 3;

void Shell(const std::string& command) {
    if (std::system((command + " </dev/null >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

// ssh-keygen writes FILE and FILE.pub; returns the public line.
std::string MakeKey(const std::string& file) {
    Shell("ssh-keygen -q -t ed25519 -N '' -C test -f '" + file + "'");
    return ReadTextFile(file + ".pub");
}

size_t Count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// What a step of the login asks, and how the user answers.
enum TAnswer { ThePassword, TheCode, AWrongCode };
struct TAsked {
    TSecretQuestion::TKind Kind;
    const char* Prompt; // Interactive: the server's single prompt holds this
    TAnswer Answer;
};

// How sshd checks passwords and answers keyboard-interactive logins.
enum TPam {
    NoPam,        // passwords itself, no keyboard-interactive
    SystemPam,    // the system's "sshd" service
    Oath,         // a service of its own: pam_oath alone
    PasswordOath, // a service of its own: pam_unix, then pam_oath
};

struct TChainCase {
    const char* Name;
    const char* Config; // sshd_config lines
    TPam Pam;
    int Method;
    bool SavedPassword;
    std::vector<TAsked> Asked;
    std::vector<const char*> Logged; // sshd's log holds each as often as listed
};

const std::string OtpPrompt = "One-time password (OATH) for";

TEST(SshLoginChain, EachMethodTheServerNamesFollowsTheLastOnesPartialSuccess) {
    const TSecretQuestion::TKind Password = TSecretQuestion::Password,
                                 Interactive = TSecretQuestion::Interactive;
    const TChainCase cases[] = {
        // The key's partial success leaves the password to ask for (a key login saves none).
        {"key then password",
         "AuthenticationMethods publickey,password\n",
         NoPam,
         KeyMethod,
         false,
         {{Password, "", ThePassword}},
         {"Partial publickey", "Accepted password"}},
        // The saved password went to the password step: PAM's own password prompt that
        // follows is the user's to answer.
        {"password then PAM",
         "PasswordAuthentication yes\nAuthenticationMethods password,keyboard-interactive\n",
         SystemPam,
         PasswordMethod,
         true,
         {{Interactive, "Password:", ThePassword}},
         {"Partial password", "Accepted keyboard-interactive/pam"}},
        // Two rounds of one keyboard-interactive login: the saved password answers PAM's
        // password prompt, the code is the user's.
        {"password round then code round",
         "AuthenticationMethods keyboard-interactive\n",
         PasswordOath,
         PasswordMethod,
         true,
         {{Interactive, OtpPrompt.c_str(), TheCode}},
         {"Accepted keyboard-interactive/pam"}},
        // The saved password never answers the code prompt; a wrong code asks for the code
        // again.
        {"key then code, a wrong code first",
         "AuthenticationMethods publickey,keyboard-interactive\n",
         Oath,
         AgentMethod,
         true,
         {{Interactive, OtpPrompt.c_str(), AWrongCode}, {Interactive, OtpPrompt.c_str(), TheCode}},
         {"Partial publickey", "Failed keyboard-interactive/pam",
          "Accepted keyboard-interactive/pam"}},
    };
    for (const TChainCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TOathUser oath(TTestUser::Load().Name);
        std::string pam;
        if (c.Pam == PasswordOath) pam += "auth required pam_unix.so\n";
        if (c.Pam == PasswordOath || c.Pam == Oath) pam += oath.PamLine();
        TSshdPeer sshd({"ed25519"}, c.Pam != NoPam, c.Config, pam);
        TEngineHarness h;
        h.Engine.SetLogin(sshd.User().Name);
        h.Engine.SetMethod(c.Method);
        h.Engine.SetPassword(c.SavedPassword ? sshd.User().Password : "");
        TKeyHolder key;
        if (c.Method != PasswordMethod) {
            const std::string file = h.Home.File(".ssh/id_ed25519");
            ::mkdir(h.Home.File(".ssh").c_str(), 0700);
            sshd.AuthorizeKey(MakeKey(file));
            key.LoadKey(file);
            h.Engine.SetKeyHolder(&key);
        }
        for (const TAsked& asked : c.Asked) {
            const std::string answer = asked.Answer == ThePassword ? sshd.User().Password
                                       : asked.Answer == TheCode   ? oath.Code()
                                                                   : "abcdef";
            if (asked.Kind == Password)
                h.SecretAnswer = answer;
            else
                h.InteractiveAnswers.push_back({answer});
        }
        h.Engine.Connect("127.0.0.1", sshd.Port(), ProtocolSSH2);
        ASSERT_TRUE(h.WaitConnected()) << h.Engine.ErrorText(h.Engine.LastError()) << "\n"
                                       << sshd.LogText();
        ASSERT_EQ(h.Secrets.size(), c.Asked.size());
        for (size_t i = 0; i < c.Asked.size(); ++i) {
            const TSecretQuestion& q = h.Secrets[i];
            EXPECT_EQ(q.Kind, c.Asked[i].Kind) << i;
            EXPECT_EQ(q.Login, sshd.User().Name);
            if (q.Kind != Interactive) continue;
            ASSERT_EQ(q.Prompts.size(), 1u) << i;
            EXPECT_NE(q.Prompts[0].Text.find(c.Asked[i].Prompt), std::string::npos)
                << q.Prompts[0].Text;
            EXPECT_FALSE(q.Prompts[0].Echo);
        }
        const std::string log = sshd.LogText();
        for (const char* line : c.Logged)
            EXPECT_EQ(Count(log, line),
                      size_t(std::count(c.Logged.begin(), c.Logged.end(), std::string(line))))
                << line << "\n"
                << log;
        h.Engine.Disconnect(true);
        ASSERT_TRUE(h.WaitDisconnected());
    }
}

TEST(SshLoginChain, TheSavedPasswordAnswersOnlyAPasswordPrompt) {
    const struct {
        const char* Text;
        bool Echo;
        bool Answered;
    } cases[] = {
        {"Password: ", false, true},
        {"bob@example.org's password:", false, true},
        {"(current) UNIX PASSWORD:  ", false, true},
        {"Password: ", true, false}, // shown while typed: not a password
        {"One-time password (OATH) for `bob': ", false, false},
        {"One-time password:", false, false},
        {"OTP password:", false, false},
        {"Verification code: ", false, false},
        {"Token code password:", false, false},
        {"New password: ", false, false},
        {"Retype new password: ", false, false},
        {"Password again:", false, false},
        {"Password for the vault (press Enter to skip)", false, false},
        {"", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPasswordPrompt({c.Text, c.Echo}), c.Answered) << '"' << c.Text << '"';
}

// Cancel at the code prompt ends the login at once, with no further question.
TEST(SshLoginChain, CancellingTheServersQuestionEndsTheLogin) {
    TOathUser oath(TTestUser::Load().Name);
    TSshdPeer sshd({"ed25519"}, true, "AuthenticationMethods keyboard-interactive\n",
                   oath.PamLine());
    TEngineHarness h;
    h.UsePassword(sshd.User().Name, sshd.User().Password);
    h.Engine.Connect("127.0.0.1", sshd.Port(), ProtocolSSH2);
    ASSERT_TRUE(h.WaitDisconnected());
    EXPECT_EQ(h.Connected, 0);
    EXPECT_EQ(h.Engine.LastError(), ErrorAuthentication);
    EXPECT_NE(h.Engine.ErrorText(ErrorAuthentication).find("not answered"), std::string::npos)
        << h.Engine.ErrorText(ErrorAuthentication);
    ASSERT_EQ(h.Secrets.size(), 1u);
    EXPECT_EQ(h.Secrets[0].Kind, TSecretQuestion::Interactive);
    EXPECT_EQ(Count(sshd.LogText(), "Accepted"), 0u);
}

// A key the server knows only through its certificate (signed by a CA the server trusts,
// never listed in authorized_keys) logs in with it, in public key login and among the
// default keys. A certificate file that is no certificate, or one of another key, leaves
// an authorized key to log in on its own.
TEST(SshLoginChain, AKeyWithACertificateLogsInWithIt) {
    enum TCertificate { SignedForTheKey, NotACertificate, OfAnotherKey };
    TPeerFolder ca;
    MakeKey(ca.File("ca"));
    for (int method : {KeyMethod, AgentMethod}) {
        for (TCertificate cert : {SignedForTheKey, NotACertificate, OfAnotherKey}) {
            SCOPED_TRACE(std::to_string(method) + " " + std::to_string(cert));
            TSshdPeer sshd({"ed25519"}, false, "TrustedUserCAKeys " + ca.File("ca.pub") + "\n");
            TEngineHarness h;
            const std::string file = h.Home.File(".ssh/id_ed25519");
            ::mkdir(h.Home.File(".ssh").c_str(), 0700);
            const std::string publicKey = MakeKey(file);
            const std::string signedKey = cert == OfAnotherKey ? h.Home.File("other") : file;
            if (cert == OfAnotherKey) MakeKey(signedKey);
            if (cert != NotACertificate)
                Shell("ssh-keygen -q -s '" + ca.File("ca") + "' -I korvane-test -n " +
                      sshd.User().Name + " '" + signedKey + ".pub'");
            if (cert == OfAnotherKey)
                std::rename((signedKey + "-cert.pub").c_str(), (file + "-cert.pub").c_str());
            if (cert == NotACertificate)
                WriteTextFile(file + "-cert.pub", "ssh-ed25519-cert-v01@openssh.com AAAA\n");
            if (cert != SignedForTheKey) sshd.AuthorizeKey(publicKey);
            h.Engine.SetLogin(sshd.User().Name);
            h.Engine.SetMethod(method);
            TKeyHolder key;
            if (method == KeyMethod) {
                key.LoadKey(file);
                h.Engine.SetKeyHolder(&key);
                h.Engine.SetIdentityFile(file);
            }
            h.Engine.Connect("127.0.0.1", sshd.Port(), ProtocolSSH2);
            ASSERT_TRUE(h.WaitConnected()) << h.Engine.ErrorText(h.Engine.LastError()) << "\n"
                                           << sshd.LogText();
            const std::string log = sshd.LogText();
            const size_t accepted = log.find("Accepted publickey");
            ASSERT_NE(accepted, std::string::npos) << log;
            const std::string line = log.substr(accepted, log.find('\n', accepted) - accepted);
            EXPECT_EQ(line.find("ID korvane-test") != std::string::npos, cert == SignedForTheKey)
                << line;
            EXPECT_TRUE(h.Secrets.empty());
        }
    }
}

// The ssh config's CertificateFile lines of an alias give a key its certificate from
// anywhere (here not beside the key, so the key alone never reaches it): each is tried
// in order, one missing, no certificate or of another key is passed over, and with none
// left the login fails as any refused key does.
TEST(SshLoginChain, TheSshConfigsCertificateFileGoesWithTheKey) {
    TPeerFolder ca;
    MakeKey(ca.File("ca"));
    struct TCase {
        const char* Name;
        std::vector<std::string> CertificateFiles; // CertificateFile lines of the alias
        bool LogsIn;
    };
    const TCase cases[] = {
        {"relative to ~/.ssh", {"certs/k.cert"}, true},
        {"a missing file, then \"~/\"", {"~/.ssh/missing.cert", "~/.ssh/certs/k.cert"}, true},
        {"a plain public key, then another key's certificate, then the key's",
         {"~/keys/k.pub", "certs/other.cert", "certs/k.cert"},
         true},
        {"no line", {}, false},
        {"a missing file", {"missing.cert"}, false},
        {"no certificate", {"certs/garbage.cert"}, false},
        {"another key's certificate", {"certs/other.cert"}, false},
    };
    for (int method : {KeyMethod, AgentMethod}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::to_string(method) + " " + c.Name);
            TSshdPeer sshd({"ed25519"}, false,
                           "TrustedUserCAKeys " + ca.File("ca.pub") +
                               "\nAuthenticationMethods publickey\n");
            TEngineHarness h;
            ::mkdir(h.Home.File(".ssh").c_str(), 0700);
            ::mkdir(h.Home.File(".ssh/certs").c_str(), 0700);
            ::mkdir(h.Home.File("keys").c_str(), 0700);
            const std::string file = h.Home.File("keys/k");
            MakeKey(file);
            MakeKey(h.Home.File("keys/other"));
            for (const char* name : {"k", "other"}) {
                const std::string key = h.Home.File("keys/") + name;
                Shell("ssh-keygen -q -s '" + ca.File("ca") + "' -I korvane-test -n " +
                      sshd.User().Name + " '" + key + ".pub'");
                std::rename((key + "-cert.pub").c_str(),
                            h.Home.File(".ssh/certs/" + std::string(name) + ".cert").c_str());
            }
            WriteTextFile(h.Home.File(".ssh/certs/garbage.cert"), "not a certificate\n");
            std::string config = "Host certified\n  HostName 127.0.0.1\n  Port " +
                                 std::to_string(sshd.Port()) + "\n  IdentityFile " + file + "\n";
            for (const std::string& cert : c.CertificateFiles)
                config += "  CertificateFile " + cert + "\n";
            WriteTextFile(h.Home.File(".ssh/config"), config);
            h.Engine.SetSshConfigFiles({h.Home.File(".ssh/config")});
            h.Engine.SetLogin(sshd.User().Name);
            h.Engine.SetMethod(method);
            TKeyHolder key;
            if (method == KeyMethod) {
                key.LoadKey(file);
                h.Engine.SetKeyHolder(&key);
                h.Engine.SetIdentityFile(file);
            }
            h.Engine.Connect("certified", sshd.Port(), ProtocolSSH2);
            if (!c.LogsIn) {
                ASSERT_TRUE(h.WaitDisconnected());
                EXPECT_EQ(h.Engine.LastError(), ErrorAuthentication);
                const std::string text = h.Engine.ErrorText(ErrorAuthentication);
                EXPECT_NE(text.find(method == KeyMethod ? "the server refused the key of"
                                                        : "the server took none of the keys of"),
                          std::string::npos)
                    << text;
                EXPECT_EQ(Count(sshd.LogText(), "Accepted"), 0u);
                continue;
            }
            ASSERT_TRUE(h.WaitConnected()) << h.Engine.ErrorText(h.Engine.LastError()) << "\n"
                                           << sshd.LogText();
            const std::string log = sshd.LogText();
            EXPECT_NE(log.find("Accepted publickey"), std::string::npos) << log;
            EXPECT_NE(log.find("ID korvane-test"), std::string::npos) << log;
            // Another key's certificate is never offered: it would cost one of the tries.
            EXPECT_EQ(Count(log, "Failed publickey"), 0u) << log;
            EXPECT_TRUE(h.Secrets.empty());
            h.Engine.Disconnect(true);
            ASSERT_TRUE(h.WaitDisconnected());
        }
    }
}

} // namespace
} // namespace korvane
