// The local shell: the user's own shell on a pseudo-terminal, driven through the
// terminal engine as a tab drives it. HOME is the harness's fresh folder.
#include "engine/ShellLaunch.h"
#include "engine/TerminalEngineShared.h"
#include "tests/engine/EngineHarness.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <pthread.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace korvane {
namespace {

using testing::TEngineHarness;

bool Connect(TEngineHarness& h) {
    h.Engine.Connect("", 0, ProtocolLocalShell);
    return h.WaitConnected() && h.SetPrompt();
}

// The number printed after "name=" in a command's output, -1 when missing.
pid_t PrintedPid(const std::string& output, const std::string& name) {
    const size_t at = output.find("\n" + name + "=");
    return at == std::string::npos ? -1 : std::atoi(output.c_str() + at + name.size() + 2);
}

bool ProcFolderExists(pid_t pid) {
    return ::access(("/proc/" + std::to_string(pid)).c_str(), F_OK) == 0;
}

// A killed process takes a moment to die after kill() returns.
bool WaitGone(pid_t pid) {
    const auto guard =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(testing::WaitMs);
    while (!testpeers::ProcessGone(pid) && std::chrono::steady_clock::now() < guard)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return testpeers::ProcessGone(pid);
}

TEST(LocalShell, ShellIsTheFirstUsableOfPasswdShellThenShellVariable) {
    struct {
        const char *Passwd, *Env, *Chosen;
    } cases[] = {
        {"/bin/bash", "/bin/sh", "/bin/bash"},
        {"", "/bin/bash", "/bin/bash"},
        {"/etc/passwd", "/bin/bash", "/bin/bash"}, // not executable
        {"/nonexistent/shell", "bash", "/bin/sh"}, // a relative $SHELL is not taken
        {"/", "", "/bin/sh"},                      // a folder
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseShell(c.Passwd, c.Env), c.Chosen) << c.Passwd << " | " << c.Env;
}

TEST(LocalShell, StartsInHomeWithTheTerminalTypeAndNoFixedSize) {
    TEngineHarness h;
    ::setenv("COLUMNS", "7", 1);
    ::setenv("LINES", "3", 1);
    ::setenv("TERMCAP", "xx|dumb:", 1);
    ::setenv("TERM", "dumb", 1);
    h.Engine.SetTerminalType("xterm-256color");
    const bool connected = Connect(h);
    for (const char* name : {"COLUMNS", "LINES", "TERMCAP", "TERM"})
        ::unsetenv(name);
    ASSERT_TRUE(connected) << h.Text;
    const TCommandResult r =
        h.Run("printf 'T=%s N=%s\\n' \"$TERM\" \"$(env | grep -cE '^(COLUMNS|LINES|TERMCAP)=')\";"
              " pwd\r",
              TEngineHarness::Prompt);
    EXPECT_NE(r.Output.find("\nT=xterm-256color N=0\n" + h.Home.Path() + "\n"), std::string::npos)
        << r.ErrorText << r.Output;
}

TEST(LocalShell, AllOutputArrivesBeforeTheEnd) {
    TEngineHarness h;
    ASSERT_TRUE(Connect(h)) << h.Text;
    const pid_t shell =
        PrintedPid(h.Run("echo \"pid=$$\"\r", TEngineHarness::Prompt).Output, "pid");
    ASSERT_GT(shell, 0);
    // The tab stops taking bytes: the engine reads until its buffer is full, the shell
    // writes the rest into the terminal and ends. Its last bytes are still in the
    // terminal when the exit is seen.
    h.AutoReceive = false;
    const size_t tail = 2048; // fits the terminal's own buffer
    const size_t total = MaxWaitingBytes + tail;
    h.Engine.Send("exec sh -c 'head -c " + std::to_string(total) +
                  " /dev/zero | tr \"\\0\" Q; printf LAST-LINE; exit 3'\r");
    ASSERT_TRUE(WaitGone(shell)) << h.Engine.Waiting();
    h.AutoReceive = true;
    h.Text += h.Engine.ReceiveAll();
    ASSERT_TRUE(h.WaitDisconnected());
    EXPECT_EQ(h.Engine.LastError(), 0);
    const std::string expected = std::string(total, 'Q') + "LAST-LINE";
    ASSERT_GT(h.Text.size(), expected.size());
    EXPECT_EQ(h.Text.compare(h.Text.size() - expected.size(), expected.size(), expected), 0);
    EXPECT_NE(h.Text[h.Text.size() - expected.size() - 1], 'Q')
        << "received " << h.Text.size() << " bytes, ending " << h.Text.substr(h.Text.size() - 40);
}

TEST(LocalShell, WindowSizeFollowsResize) {
    TEngineHarness h;
    h.Engine.SetRows(30);
    h.Engine.SetColumns(90);
    ASSERT_TRUE(Connect(h)) << h.Text;
    TCommandResult size = h.Run("stty size\r", TEngineHarness::Prompt);
    EXPECT_NE(size.Output.find("\n30 90\n"), std::string::npos) << size.ErrorText << size.Output;
    h.Engine.SetRows(50);
    h.Engine.SetColumns(160);
    size = h.Run("stty size\r", TEngineHarness::Prompt);
    EXPECT_NE(size.Output.find("\n50 160\n"), std::string::npos) << size.ErrorText << size.Output;
}

// The program may ignore SIGPIPE, block signals in its threads and hold descriptors
// without close-on-exec, and other tabs have terminals of their own: the shell
// starts clean of all of it.
TEST(LocalShell, ShellStartsWithDefaultSignalsAndOnlyItsTerminal) {
    TEngineHarness otherTab;
    ASSERT_TRUE(Connect(otherTab)) << otherTab.Text;
    const int leaked = ::open("/dev/null", O_RDONLY); // no O_CLOEXEC
    ASSERT_GE(leaked, 3);
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    sigset_t blocked, oldMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigaddset(&blocked, SIGINT);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &oldMask); // the worker thread inherits the mask

    TEngineHarness h;
    const bool connected = Connect(h);
    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    ::sigaction(SIGPIPE, &previous, nullptr);
    ::close(leaked);
    ASSERT_TRUE(connected) << h.Text;

    TCommandResult r =
        h.Run("(yes; echo \"yes=$?\") | head -1; echo \"head=$?\"\r", TEngineHarness::Prompt);
    // A shell reports a death by SIGPIPE as 141; an ignored SIGPIPE gives yes an error (1).
    EXPECT_NE(r.Output.find("\ny\nhead=0\n"), std::string::npos) << r.Output;
    r = h.Run("(yes; echo \"yes=$?\" >&2) | head -1\r", TEngineHarness::Prompt);
    EXPECT_NE(r.Output.find("yes=141"), std::string::npos) << r.Output;
    r = h.Run("grep -E '^Sig(Blk|Ign)' /proc/self/status\r", TEngineHarness::Prompt);
    EXPECT_NE(r.Output.find("\nSigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n"),
              std::string::npos)
        << r.Output;
    r = h.Run("ls -1 /proc/self/fd\r", TEngineHarness::Prompt);
    EXPECT_NE(r.Output.find("\n0\n1\n2\n3\n" + std::string(TEngineHarness::Prompt)),
              std::string::npos)
        << r.Output; // 3 is the listing's own
}

TEST(LocalShell, ClosingTheTabEndsTheShellAndReapsOnlyIt) {
    struct {
        const char* Name;
        const char* Command; // run before the tab closes
    } cases[] = {
        {"a shell at its prompt", ""},
        {"a shell that ignores the hang-up",
         "exec sh -c 'trap \"\" HUP; while :; do sleep 1; done'\r"},
    };
    for (const auto& c : cases) {
        auto h = std::make_unique<TEngineHarness>();
        ASSERT_TRUE(Connect(*h)) << h->Text;
        const pid_t shell =
            PrintedPid(h->Run("echo \"pid=$$\"\r", TEngineHarness::Prompt).Output, "pid");
        ASSERT_GT(shell, 0) << c.Name;
        if (*c.Command) {
            h->Engine.Send(c.Command);
            ASSERT_TRUE(h->Pump([&] { return !testpeers::Descendants(shell).empty(); }));
        }
        const std::vector<pid_t> children = testpeers::Descendants(shell);
        const pid_t unrelated = ::fork(); // the program's own child, not the tab's
        if (unrelated == 0) ::_exit(7);

        h.reset(); // the tab closes
        EXPECT_FALSE(ProcFolderExists(shell)) << c.Name << ": the shell is left, or a zombie";
        for (pid_t child : children)
            EXPECT_TRUE(WaitGone(child)) << c.Name;
        int status = 0;
        ASSERT_EQ(::waitpid(unrelated, &status, 0), unrelated) << c.Name;
        EXPECT_EQ(WEXITSTATUS(status), 7);
    }
}

TEST(LocalShell, BackgroundJobDoesNotHoldTheTabOpen) {
    TEngineHarness h;
    ASSERT_TRUE(Connect(h)) << h.Text;
    const pid_t job =
        PrintedPid(h.Run("sleep 100 & echo \"job=$!\"\r", TEngineHarness::Prompt).Output, "job");
    ASSERT_GT(job, 0);
    h.Engine.Send("echo bye; exit\r");
    EXPECT_TRUE(h.WaitDisconnected()); // the job holds the terminal open for 100 s
    EXPECT_EQ(h.Engine.LastError(), 0);
    EXPECT_NE(h.Text.find("bye"), std::string::npos);
    ::kill(job, SIGKILL);
}

// A key sent while the worker is busy with the one before is written at once, not when
// the next key or output happens to wake the worker. Keys follow each other at varying
// short gaps, two at a time, and each pair must come back from cat before the next.
TEST(LocalShell, AKeySentWhileTheLastIsHandledIsNotLeftWaiting) {
    TEngineHarness h;
    ASSERT_TRUE(Connect(h)) << h.Text;
    h.Engine.Send("stty raw -echo; printf 'rea''dy\\n'; exec cat\r");
    ASSERT_TRUE(h.WaitText("ready\n")) << h.Text;
    const size_t start = h.Text.size();
    std::string sent;
    for (int pair = 0; pair < 20000; ++pair) {
        for (int key = 0; key < 2; ++key) {
            sent += char('a' + (pair + key) % 26);
            h.Engine.Send(sent.substr(sent.size() - 1));
            const auto gap = std::chrono::nanoseconds(pair * 7919 % 256 * 250);
            for (const auto from = std::chrono::steady_clock::now();
                 std::chrono::steady_clock::now() - from < gap;) {
            }
        }
        ASSERT_TRUE(h.Pump([&] { return h.Text.size() >= start + sent.size(); }))
            << "pair " << pair << ": " << h.Text.size() - start << " of " << sent.size();
    }
    EXPECT_EQ(h.Text.substr(start), sent);
}

} // namespace
} // namespace korvane
