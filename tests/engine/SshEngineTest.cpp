// The terminal engine over SSH2 against a real sshd on loopback.
#include "engine/KeyHolder.h"
#include "engine/TerminalEngineShared.h"
#include "tests/engine/EngineHarness.h"
#include "tests/engine/TcpRelay.h"
#include "tests/peers/SshdPeer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane {
namespace {

using testing::TEngineHarness;
using testpeers::TSshdPeer;

// Counts overlapping matches, because each search resumes one character past the last hit: "aaa"
// holds "aa" twice, at 0 and 1. An empty needle matches at every position from 0 through the
// text's size, so it counts size + 1.
size_t Count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// Each test gets a fresh sshd and a fresh harness. Sshd is declared first, so it is built before H
// and destroyed after it.
class SshEngine : public ::testing::Test {
protected:
    TSshdPeer Sshd;
    TEngineHarness H;

    // Only starts the connection and returns. Callers then wait for either the connected or the
    // disconnected notification.
    void ConnectWithPassword(const std::string& password) {
        H.UsePassword(Sshd.User().Name, password);
        H.Engine.Connect("127.0.0.1", Sshd.Port(), ProtocolSSH2);
    }
    // The failure message of the connection wait carries the engine's own text for its last error.
    void LogIn() {
        ConnectWithPassword(Sshd.User().Password);
        ASSERT_TRUE(H.WaitConnected()) << H.Engine.ErrorText(H.Engine.LastError());
        ASSERT_TRUE(H.SetPrompt());
    }
};

TEST_F(SshEngine, PasswordLoginRemembersTheHostKeyAndRunsAShell) {
    LogIn();
    EXPECT_EQ(H.Engine.State(), StateConnected);
    EXPECT_EQ(H.States.front(), StateConnecting);
    EXPECT_EQ(H.States.back(), StateConnected);
    ASSERT_EQ(H.Questions.size(), 1u);
    EXPECT_EQ(H.Questions[0].Port, Sshd.Port());
    EXPECT_EQ(H.Questions[0].KeyType, "ssh-ed25519");
    // rfind with position 0 can only match at the start, so a result of 0 is a starts-with check.
    EXPECT_EQ(H.Questions[0].FingerprintSHA256.rfind("SHA256:", 0), 0u);

    // The empty quotes split the marker, so the echoed command line never holds "AB". Only the
    // shell's output of the command can satisfy the wait.
    H.Engine.Send("echo A''B\r");
    EXPECT_TRUE(H.WaitText("AB"));
    EXPECT_EQ(H.Engine.GetLogin(), Sshd.User().Name);

    struct stat info {};
    ASSERT_EQ(::stat(H.KnownHosts().c_str(), &info), 0);
    // Only the permission bits are compared: the file must be readable and writable by its owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::string known = testpeers::ReadTextFile(H.KnownHosts());
    // The host appears in the bracketed host:port form that OpenSSH known_hosts files use for
    // ports other than 22.
    EXPECT_NE(known.find("[127.0.0.1]:" + std::to_string(Sshd.Port()) + " ssh-ed25519 "),
              std::string::npos);

    H.Engine.Disconnect(true);
    ASSERT_TRUE(H.WaitDisconnected());
    EXPECT_EQ(H.Engine.LastError(), 0);
    EXPECT_EQ(H.Engine.State(), StateIdle);

    // A remembered key is not asked about again.
    H.Connected = H.Disconnected = 0;
    // The question count stays at one across this reconnect, which proves the key stored by the
    // first login was matched. The automatic protocol choice reaches the same SSH2 server.
    H.Engine.Connect("127.0.0.1", Sshd.Port(), ProtocolSSHAuto);
    ASSERT_TRUE(H.WaitConnected());
    EXPECT_EQ(H.Questions.size(), 1u);
}

TEST_F(SshEngine, WrongPasswordEndsWithOneAttemptAndAClearError) {
    ConnectWithPassword("not-the-password");
    ASSERT_TRUE(H.WaitDisconnected());
    EXPECT_EQ(H.Connected, 0);
    EXPECT_EQ(H.Engine.LastError(), ErrorAuthentication);
    EXPECT_NE(H.Engine.ErrorText(ErrorAuthentication).find("refused the password"),
              std::string::npos);
    // Exactly one failed attempt in the server's log shows the engine gave up after one refusal
    // rather than sending the password again.
    EXPECT_EQ(Count(Sshd.LogText(), "Failed password"), 1u);
    EXPECT_EQ(H.Engine.State(), StateIdle);
}

TEST_F(SshEngine, UnknownHostKeyRefusedByTheOwnerStopsBeforeLogin) {
    H.Answer = THostKeyAnswer::Refuse;
    ConnectWithPassword(Sshd.User().Password);
    ASSERT_TRUE(H.WaitDisconnected());
    EXPECT_EQ(H.Engine.LastError(), ErrorHostKeyRefused);
    // No "password for" line in the server's log means the password never reached the server.
    EXPECT_EQ(Count(Sshd.LogText(), "password for"), 0u);
    // A refused key leaves the known-hosts file empty.
    EXPECT_EQ(testpeers::ReadTextFile(H.KnownHosts()), "");
}

TEST_F(SshEngine, ChangedHostKeyIsRefusedBeforeAnyPasswordIsSent) {
    LogIn();
    H.Engine.Disconnect(true);
    ASSERT_TRUE(H.WaitDisconnected());
    // The key accepted and stored by the first login no longer matches what the server presents.
    Sshd.ChangeHostKeys();
    // The first login already logged one password line, so the check below compares against this
    // count rather than zero.
    size_t passwordsBefore = Count(Sshd.LogText(), "password for");

    H.Disconnected = 0;
    ConnectWithPassword(Sshd.User().Password);
    ASSERT_TRUE(H.WaitDisconnected());
    EXPECT_EQ(H.Engine.LastError(), ErrorHostKeyChanged);
    EXPECT_NE(H.Engine.ErrorText(ErrorHostKeyChanged).find("has changed"), std::string::npos);
    EXPECT_EQ(H.Questions.size(), 1u); // only the first, unknown key was asked about
    EXPECT_EQ(Count(Sshd.LogText(), "password for"), passwordsBefore);
}

TEST(SshEngineHostKeys, StoredKeyOfAnotherTypeIsRefusedBeforeAnyPasswordIsSent) {
    TSshdPeer sshd({"ed25519"});
    // This server is never connected to; the known-hosts line below stores its ECDSA key under the
    // port of the server that offers only ed25519.
    TSshdPeer other({"ecdsa"}); // only lends its key: the host's stored key is an ECDSA one
    TEngineHarness h;
    testpeers::WriteTextFile(h.KnownHosts(), "[127.0.0.1]:" + std::to_string(sshd.Port()) + " " +
                                                 other.HostPublicKey("ecdsa-sha2-nistp256") + "\n");
    h.UsePassword(sshd.User().Name, sshd.User().Password);
    h.Engine.Connect("127.0.0.1", sshd.Port(), ProtocolSSH2);
    ASSERT_TRUE(h.WaitDisconnected());
    EXPECT_EQ(h.Engine.LastError(), ErrorHostKeyChanged);
    EXPECT_NE(h.Engine.ErrorText(ErrorHostKeyChanged).find("another type"), std::string::npos);
    // A stored key of another type is treated as a changed key, not an unknown one. The owner is
    // never asked.
    EXPECT_TRUE(h.Questions.empty());
    EXPECT_EQ(Count(sshd.LogText(), "password for"), 0u);
}

// The owner closes the tab while the host key question waits in its event queue.
TEST(SshEngineLifetime, DestroyedWhileTheHostKeyQuestionWaitsAndTheQuestionIsNeverShown) {
    TSshdPeer sshd({"ed25519"});
    std::mutex lock;
    std::vector<std::function<void()>> held;
    // Stands in for an owner whose event queue is not being processed. Closures are only
    // collected, under a lock because the engine's worker pushes them from its own thread.
    TDispatcher holding = [&](std::function<void()> closure) {
        std::lock_guard guard(lock);
        held.push_back(std::move(closure));
    };
    int asked = 0;
    auto engine = std::make_unique<TTerminalEngine>(holding);
    // Only the host-key callback is set. It counts calls and would accept, so a nonzero count
    // would show the question reached the owner.
    engine->SetSink({nullptr, nullptr, nullptr, nullptr, [&](const THostKeyQuestion&) {
                         ++asked;
                         return THostKeyAnswer::AcceptOnce;
                     }});
    engine->SetLogin(sshd.User().Name);
    engine->SetPassword(sshd.User().Password);
    engine->Connect("127.0.0.1", sshd.Port(), ProtocolSSH2);
    // Held so far: "connecting", then the question (the worker now waits for its answer).
    for (;;) {
        {
            std::lock_guard guard(lock);
            // The two held closures are the "connecting" notification and the host-key question,
            // as the comment above says.
            if (held.size() >= 2) break;
        }
        ::usleep(10 * 1000);
    }
    // The worker is blocked waiting for an answer, so the destructor has to end it without one.
    engine.reset(); // must not wait for an answer
    std::lock_guard guard(lock);
    // The closures run after the engine is gone. The question's closure must not reach the sink,
    // which the zero count below confirms.
    for (auto& closure : held)
        closure();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(Count(sshd.LogText(), "password for"), 0u);
}

TEST(SshEngineKeyboardInteractive, PasswordAnswersThePamPromptOnce) {
    // The second argument gives this server keyboard-interactive login through PAM.
    TSshdPeer sshd({"ed25519"}, true);
    // The wrong password comes first, then the right one. Each gets its own harness, but both
    // share one server log.
    for (auto [password, connected] :
         {std::pair{std::string("wrong"), false}, std::pair{sshd.User().Password, true}}) {
        SCOPED_TRACE(password);
        TEngineHarness h;
        h.UsePassword(sshd.User().Name, password);
        h.Engine.Connect("127.0.0.1", sshd.Port(), ProtocolSSH2);
        EXPECT_EQ(h.WaitConnected(), connected) << h.Engine.ErrorText(h.Engine.LastError());
        EXPECT_EQ(h.Engine.LastError(), connected ? ErrorNone : ErrorAuthentication);
    }
    // One failed and one accepted PAM line across the two logins show that each login answered the
    // PAM prompt exactly once.
    EXPECT_EQ(Count(sshd.LogText(), "Failed keyboard-interactive/pam"), 1u);
    EXPECT_EQ(Count(sshd.LogText(), "Accepted keyboard-interactive/pam"), 1u);
}

TEST_F(SshEngine, KeyLoginWithEachKeyKind) {
    struct TCase {
        int Type;
        const char* Passphrase;
    };
    for (TCase c : {TCase{TKeyHolder::KeyEd25519, ""}, TCase{TKeyHolder::KeyRSA, ""},
                    TCase{TKeyHolder::KeyEd25519, "key-pass"}}) {
        SCOPED_TRACE(std::to_string(c.Type) + " passphrase '" + c.Passphrase + "'");
        // Type and passphrase go into the file name, so every case writes its own file.
        std::string file = H.Home.File("key" + std::to_string(c.Type) + c.Passphrase);
        {
            // The generating holder lives only inside this block. The login below uses a second
            // holder that loads the saved file, so it checks saving and loading with the
            // passphrase.
            TKeyHolder generated;
            generated.SetKeyLength(2048);
            generated.Generate(c.Type);
            generated.SaveKey(file, c.Passphrase);
            Sshd.AuthorizeKey(generated.OpenSSHPublicKey());
        }
        TKeyHolder holder;
        H.Engine.SetLogin(Sshd.User().Name);
        // Method 2 needs a key holder; without one Connect throws, as the last bad-arguments case
        // checks.
        H.Engine.SetMethod(2);
        H.Engine.SetKeyHolder(&holder);
        H.Engine.GetKeyHolder()->LoadKey(file, c.Passphrase);
        // Counters are reset so each case's waits concern only its own connection.
        H.Connected = H.Disconnected = 0;
        H.Engine.Connect("127.0.0.1", Sshd.Port(), ProtocolSSH2);
        ASSERT_TRUE(H.WaitConnected()) << H.Engine.ErrorText(H.Engine.LastError());
        H.Engine.Disconnect(true);
        ASSERT_TRUE(H.WaitDisconnected());
    }
    // One accepted public-key line per case: ed25519, RSA, and ed25519 with a passphrase.
    EXPECT_EQ(Count(Sshd.LogText(), "Accepted publickey"), 3u);
}

TEST_F(SshEngine, KeyLoginWithAnUnauthorizedKeyFails) {
    TKeyHolder holder;
    // This key is generated but never authorized on the server, so the server refuses it.
    holder.Generate(TKeyHolder::KeyEd25519);
    H.Engine.SetLogin(Sshd.User().Name);
    H.Engine.SetMethod(2);
    H.Engine.SetKeyHolder(&holder);
    H.Engine.Connect("127.0.0.1", Sshd.Port(), ProtocolSSH2);
    ASSERT_TRUE(H.WaitDisconnected());
    EXPECT_EQ(H.Connected, 0);
    EXPECT_EQ(H.Engine.LastError(), ErrorAuthentication);
}

TEST_F(SshEngine, HiddenCommandRunsEndAtThePromptAndStayOutOfTheTerminal) {
    LogIn();
    // The server runs on loopback and shares this file system, so the remote shell lists this
    // folder as it is created here.
    std::string dir = H.Home.Path() + "/list";
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir + "/A").c_str(), 0755), 0);
    testpeers::WriteTextFile(dir + "/b", "", 0644);
    testpeers::WriteTextFile(dir + "/a", "", 0644);
    H.Engine.Send("cd " + dir + "\r");
    // The second prompt is the one that follows the cd, so the shell is now inside the folder.
    ASSERT_TRUE(H.Pump([&] { return Count(H.Text, TEngineHarness::Prompt) >= 2; }));

    for (std::string expect :
         {std::string(TEngineHarness::Prompt), std::string("regex:KV[P]ROMPT> $")}) {
        SCOPED_TRACE(expect);
        // Remembers how much the terminal holds, to check afterwards that the run added nothing to
        // it.
        size_t before = H.Text.size();
        // ls -1ap prints one entry per line, including the dot entries, with a slash after
        // folders; pwd then prints the folder itself.
        TCommandResult result = H.Run("ls -1ap;pwd\r", expect);
        ASSERT_EQ(result.ErrorCode, 0) << result.ErrorText;
        EXPECT_EQ(result.Output.find("ls -1ap;pwd\n"), 0u) << result.Output;
        EXPECT_NE(result.Output.find("\n./\n../\nA/\na\nb\n" + dir + "\n"), std::string::npos)
            << result.Output;
        // The run's output has its line ends reduced to plain newlines.
        EXPECT_EQ(result.Output.find('\r'), std::string::npos);
        EXPECT_NE(result.Output.rfind(TEngineHarness::Prompt), std::string::npos);
        // Delivers any queued events before checking that nothing from the run reached the
        // terminal text.
        H.Queue.PumpPending();
        EXPECT_EQ(H.Text.substr(before), "");
    }

    // Typing goes on normally after a run.
    H.Engine.Send("echo AFTER''RUN\r");
    EXPECT_TRUE(H.WaitText("AFTERRUN"));
}

TEST_F(SshEngine, HiddenCommandTimesOutAndHandsItsOutputToTheTerminal) {
    LogIn();
    // The third argument is a 1 s limit, shorter than the 2 s sleep, and the expected text never
    // appears. The run must time out, and the "SLOWSTART" output then shows up in the terminal
    // text.
    TCommandResult result = H.Run("echo SLOW''START; sleep 2\r", "NEVER-SEEN", 1);
    EXPECT_EQ(result.ErrorCode, ErrorTimedOut);
    EXPECT_TRUE(H.WaitText("SLOWSTART"));
    EXPECT_FALSE(H.Engine.CommandRunning());
    // With no run active, the unbalanced parenthesis makes the pattern invalid, so RunCommand
    // throws at once.
    EXPECT_THROW(H.Engine.RunCommand("true\r", "regex:(", 4, nullptr), TEngineError);
}

TEST_F(SshEngine, ResizeReachesTheRemoteTerminal) {
    // The size set before login is in effect for the new session. The second check shows that
    // later changes reach the running session too.
    H.Engine.SetRows(30);
    H.Engine.SetColumns(100);
    LogIn();
    // stty size prints rows then columns.
    EXPECT_NE(H.Run("stty size\r", TEngineHarness::Prompt).Output.find("\n30 100\n"),
              std::string::npos);
    H.Engine.SetRows(41);
    H.Engine.SetColumns(132);
    TCommandResult later = H.Run("stty size\r", TEngineHarness::Prompt);
    EXPECT_NE(later.Output.find("\n41 132\n"), std::string::npos)
        << later.ErrorText << later.Output;
}

TEST_F(SshEngine, ServerEndingTheSessionDisconnectsWithoutError) {
    LogIn();
    // The shell's exit ends the session from the server side; the marker proves the output before
    // the exit still arrived.
    H.Engine.Send("echo BYE''NOW; exit\r");
    ASSERT_TRUE(H.WaitDisconnected());
    EXPECT_NE(H.Text.find("BYENOW"), std::string::npos);
    EXPECT_EQ(H.Engine.LastError(), 0);
    EXPECT_EQ(H.Engine.State(), StateIdle);
    // Once idle, sending is refused with an exception.
    EXPECT_THROW(H.Engine.Send("x"), TEngineError);
}

TEST_F(SshEngine, ServerDyingMidSessionIsAConnectionLoss) {
    LogIn();
    // The session's processes are collected before stopping, so it can be checked afterwards that
    // each one ended.
    std::vector<pid_t> session = testpeers::Descendants(Sshd.Pid());
    ASSERT_FALSE(session.empty());
    Sshd.Stop(); // ends the session processes too
    ASSERT_TRUE(H.WaitDisconnected());
    EXPECT_EQ(H.Engine.LastError(), ErrorConnectionLost)
        << H.Engine.ErrorText(H.Engine.LastError());
    for (pid_t pid : session)
        EXPECT_TRUE(testpeers::ProcessGone(pid)) << pid;
}

TEST_F(SshEngine, FloodStaysBoundedWhileTheOwnerFallsBehind) {
    LogIn();
    H.AutoReceive = false;
    H.Engine.Send("head -c 67108864 /dev/zero | tr '\\0' x; echo; echo FLOOD''END\r");
    // The owner takes nothing until the engine has stopped reading, and a while longer.
    ASSERT_TRUE(H.Pump([&] { return H.Engine.Waiting() >= MaxWaitingBytes - (64u << 10); }));
    ::usleep(300 * 1000);
    H.Queue.PumpPending();
    EXPECT_LE(H.Engine.Waiting(), MaxWaitingBytes);

    size_t total = 0;
    std::string tail;
    while (tail.find("FLOODEND") == std::string::npos) {
        ASSERT_TRUE(H.Pump([&] { return H.Engine.Waiting() > 0 || H.Disconnected; }));
        ASSERT_EQ(H.Disconnected, 0);
        // Takes at most 1 MiB per call, so the flood drains over many rounds.
        std::string chunk = H.Engine.Receive(1 << 20);
        total += chunk.size();
        // Keeps only the last 64 characters, so "FLOODEND" is found even when split across chunks.
        // With a 64-character tail and a 10-byte chunk, the sum is 74 and substr(10) keeps the
        // last 64.
        tail = (tail + chunk)
                   .substr(tail.size() + chunk.size() > 64 ? tail.size() + chunk.size() - 64 : 0);
    }
    EXPECT_GE(total, 64u << 20);
    // PeakWaiting records the highest level reached during the whole flood.
    EXPECT_LE(H.Engine.PeakWaiting(), MaxWaitingBytes + (64u << 10)); // the limit plus one read
}

// Bytes the notification carries stay the owner's until given back and count against the
// window meanwhile: an owner that keeps them stops the reading as one that leaves them
// waiting does. Given back, the rest comes, whole and in order.
TEST_F(SshEngine, DeliveredBytesCountUntilGivenBack) {
    LogIn();
    std::vector<std::string> kept;
    TTerminalEngineSink sink;
    sink.OnDisconnected = [&] { ++H.Disconnected; };
    // Kept buffers stay with the owner, and the engine's count below must still include them.
    sink.OnBytes = [&](std::string&& bytes) { kept.push_back(std::move(bytes)); };
    H.Engine.SetSink(std::move(sink));
    // Counts what the owner holds in both forms: bytes still waiting in the engine and bytes
    // delivered but not yet given back.
    const auto held = [&] {
        size_t n = H.Engine.Waiting();
        for (const std::string& k : kept)
            n += k.size();
        return n;
    };
    constexpr size_t FloodBytes = 8u << 20;
    H.Engine.Send("head -c " + std::to_string(FloodBytes) +
                  " /dev/zero | tr '\\0' '\\121'; echo; echo FLOOD''END\r");
    ASSERT_TRUE(H.Pump([&] { return held() >= MaxWaitingBytes - (64u << 10); }));
    ::usleep(300 * 1000);
    H.Queue.PumpPending();
    EXPECT_LE(held(), MaxWaitingBytes + (64u << 10)); // the limit plus one read

    size_t qs = 0; // the echo has none
    std::string tail;
    while (tail.find("FLOODEND") == std::string::npos) {
        for (std::string& chunk : kept) {
            qs += static_cast<size_t>(std::count(chunk.begin(), chunk.end(), 'Q'));
            tail =
                (tail + chunk)
                    .substr(tail.size() + chunk.size() > 64 ? tail.size() + chunk.size() - 64 : 0);
            // Each buffer is given back only after it has been counted, so the window reopens as
            // buffers return.
            H.Engine.GiveBack(std::move(chunk));
        }
        kept.clear();
        // Nothing follows the end marker, so pumping again would only wait in vain.
        if (tail.find("FLOODEND") != std::string::npos) break;
        ASSERT_TRUE(H.Pump([&] { return !kept.empty() || H.Disconnected; }));
        ASSERT_EQ(H.Disconnected, 0);
    }
    // Every flood byte arrived exactly once: the count equals the size of the flood.
    EXPECT_EQ(qs, FloodBytes);
}

// A buffer the owner gives back is where the next bytes arrive (a flood then reads into
// memory already in use, not into fresh pages); what arrives is whole and in order.
TEST_F(SshEngine, BytesArriveInTheBufferGivenBack) {
    LogIn();
    H.AutoReceive = false;
    std::string givenBack;
    // The large reservation gives the string a buffer of its own whose address is recorded before
    // the string is handed over.
    givenBack.reserve(2 * MaxWaitingBytes);
    const char* const at = givenBack.data();
    H.Engine.GiveBack(std::move(givenBack));
    constexpr size_t FloodBytes = 8u << 20;
    H.Engine.Send("head -c " + std::to_string(FloodBytes) +
                  " /dev/zero | tr '\\0' '\\121'; echo; echo FLOOD''END\r");
    std::vector<std::string> received; // all kept: no other buffer can take its address
    size_t qs = 0;                     // the echo has none
    std::string tail;
    while (tail.find("FLOODEND") == std::string::npos) {
        ASSERT_TRUE(H.Pump([&] { return H.Engine.Waiting() > 0 || H.Disconnected; }));
        ASSERT_EQ(H.Disconnected, 0);
        // Takes everything waiting in one call.
        received.push_back(H.Engine.ReceiveAll());
        const std::string& chunk = received.back();
        qs += static_cast<size_t>(std::count(chunk.begin(), chunk.end(), 'Q'));
        tail = (tail + chunk)
                   .substr(tail.size() + chunk.size() > 64 ? tail.size() + chunk.size() - 64 : 0);
    }
    // The first bytes arrived in the very buffer that was given back.
    EXPECT_EQ(received.front().data(), at);
    EXPECT_EQ(qs, FloodBytes);
}

// The address is zeroed, so the port is 0 and the kernel picks a free one. getsockname then
// reports which port it chose, and the caller closes the returned descriptor.
int ListeningSocketThatNeverAnswers(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd, 4); // the kernel completes the handshake; nobody ever reads
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

TEST(SshEngineFailures, RefusedPortAndSilentPeer) {
    TEngineHarness h;
    h.UsePassword("nobody", "x");
    // No one listens on a free port, so the connection is refused.
    h.Engine.Connect("127.0.0.1", testpeers::FreePort(), ProtocolSSH2);
    ASSERT_TRUE(h.WaitDisconnected());
    EXPECT_EQ(h.Engine.LastError(), ErrorConnectionRefused);

    int port = 0;
    int silent = ListeningSocketThatNeverAnswers(port);
    h.Disconnected = 0;
    // The TCP handshake succeeds through the backlog, but no SSH greeting ever comes. The 1 s
    // limit therefore has to cover the SSH setup as well.
    h.Engine.SetConnectTimeout(1);
    h.Engine.Connect("127.0.0.1", port, ProtocolSSH2);
    ASSERT_TRUE(h.WaitDisconnected());
    EXPECT_EQ(h.Engine.LastError(), ErrorTimedOut);
    EXPECT_EQ(h.Engine.ErrorText(ErrorTimedOut), "Connection has timed out.");

    // The user gives up before the time-out: no error, and the engine is free again.
    h.Disconnected = 0;
    // The limit is long enough that only the Disconnect below can end this attempt.
    h.Engine.SetConnectTimeout(600);
    h.Engine.Connect("127.0.0.1", port, ProtocolSSH2);
    ASSERT_TRUE(h.Pump([&] { return !h.States.empty() && h.States.back() == StateConnecting; }));
    h.Engine.Disconnect(true);
    ASSERT_TRUE(h.WaitDisconnected());
    EXPECT_EQ(h.Engine.LastError(), 0);
    EXPECT_EQ(h.Engine.State(), StateIdle);
    ::close(silent);
}

TEST(SshEngineFailures, UnresolvableHostNamesItself) {
    TEngineHarness h;
    // The .invalid top-level domain is reserved and never resolves; the error text must name the
    // host.
    h.Engine.Connect("no-such-host.invalid", 22, ProtocolSSH2);
    ASSERT_TRUE(h.WaitDisconnected());
    EXPECT_EQ(h.Engine.LastError(), ErrorHostNotFound);
    EXPECT_NE(h.Engine.ErrorText(ErrorHostNotFound).find("no-such-host.invalid"),
              std::string::npos);
}

TEST(SshEngineFailures, ConnectRefusesBadArgumentsAtOnce) {
    struct TCase {
        const char* Host;
        int Port;
        int Protocol;
        const char* Text;
    };
    // Every case fails inside Connect itself: 70000 is above the largest TCP port, 0 is not a
    // usable port, and the host names contain a space or a URL.
    const TCase cases[] = {
        {"127.0.0.1", 22, ProtocolSSH1, "SSH1 is not supported"},
        {"127.0.0.1", 22, 7, "Unknown protocol"},
        {"bad host", 22, ProtocolSSH2, "Invalid host name"},
        {"http://x/", 22, ProtocolSSH2, "Invalid host name"},
        {"127.0.0.1", 0, ProtocolTelnet, "Invalid port"},
        {"127.0.0.1", 70000, ProtocolSSH2, "Invalid port"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Host + std::string(" ") + std::to_string(c.Port));
        TEngineHarness h;
        try {
            h.Engine.Connect(c.Host, c.Port, c.Protocol);
            ADD_FAILURE() << "no error";
        } catch (const TEngineError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Text), std::string::npos) << e.what();
            // The thrown code is also recorded as the engine's last error.
            EXPECT_EQ(h.Engine.LastError(), e.Code);
        }
        EXPECT_EQ(h.Engine.State(), StateIdle);
    }
    TEngineHarness h;
    h.Engine.SetMethod(2); // no key holder
    EXPECT_THROW(h.Engine.Connect("127.0.0.1", 22, ProtocolSSH2), TEngineError);
}

// An idle session whose link dies: only the keep-alive is sent, it is never
// acknowledged, and the socket's limit on unacknowledged data ends the session.
TEST_F(SshEngine, AnIdleSessionOverADeadLinkBecomesAConnectionLoss) {
    // The relay sits between the engine and sshd, so its Drop can cut the link without closing
    // either end.
    testing::TTcpRelay relay(Sshd.Port());
    // With keep-alives every second, an idle session still sends data that must be acknowledged.
    H.Engine.SetKeepAliveSeconds(1);
    H.UsePassword(Sshd.User().Name, Sshd.User().Password);
    H.Engine.Connect("127.0.0.1", relay.Port(), ProtocolSSH2);
    ASSERT_TRUE(H.WaitConnected()) << H.Engine.ErrorText(H.Engine.LastError());
    ASSERT_TRUE(H.SetPrompt());
    relay.Drop();
    const auto dropped = std::chrono::steady_clock::now();
    // The relay's window of a few hundred bytes takes the keep-alives of about 20 s
    // before anything stays unacknowledged.
    ASSERT_TRUE(H.Queue.PumpUntil([&] { return H.Disconnected > 0; }, 3 * testing::WaitMs));
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::steady_clock::now() - dropped);
    // Stores the measured time in the test's recorded results.
    RecordProperty("seconds_to_loss", static_cast<int>(seconds.count()));
    EXPECT_EQ(H.Engine.LastError(), ErrorConnectionLost);
}

} // namespace
} // namespace korvane
