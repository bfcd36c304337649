// A terminal session with no widget against the real sshd and telnetd: login, the
// screen, the prompt, hidden listings, the capture log and a flood taken whole.
#include "session/TerminalSession.h"

#include "platform/BlockPool.h"
#include "tests/peers/SshdLogin.h"
#include "tests/peers/TelnetdPeer.h"
#include "tools/ScreenDump.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <malloc.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace korvane {
namespace {

// Generous: a loaded CI machine; the ctest TIMEOUT is the hang guard.
constexpr int WaitMs = 30000;

struct TListener : ISessionListener {
    int Screens = 0, Connects = 0, Disconnects = 0, Bells = 0, Directories = 0;
    std::vector<TReceived> Fetches;
    std::vector<std::string> States;
    TDisconnectFacts Facts;
    TDisconnectOutcome Outcome;
    bool Auto = false; // Is_AutoReConnect

    void ScreenChanged() override { ++Screens; }
    void Received(const TReceived& r) override { Fetches.push_back(r); }
    void Connected() override { ++Connects; }
    void Disconnected(const TDisconnectFacts& f, const TDisconnectOutcome& o) override {
        ++Disconnects;
        Facts = f;
        Outcome = o;
    }
    void StateChanged(int, const std::string& text) override { States.push_back(text); }
    bool AutoReconnect() const override { return Auto; }
    void Bell() override { ++Bells; }
    void DirectoryReported() override { ++Directories; }
};

struct TSessionHarness {
    TQueueDispatcher Queue;
    TListener Listener;
    TTerminalSession Session{Queue.Dispatcher(), Listener};

    // Looks again every 20 ms: some conditions change with time alone.
    bool Pump(const std::function<bool()>& until) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
        while (std::chrono::steady_clock::now() < deadline)
            if (Queue.PumpUntil(until, 20)) return true;
        return until();
    }
    std::string Screen() { return ScreenText(Session.Terminal().Screen(), true); }
    bool WaitScreen(const std::string& text) {
        return Pump([&] { return Screen().find(text) != std::string::npos; });
    }
    bool Open(const TSSHConnection& record) {
        Session.PrepareLogin(record);
        Session.Connect(record, {});
        return Pump([&] { return Listener.Connects > 0 || Listener.Disconnects > 0; }) &&
               Listener.Connects > 0;
    }
    // Waits for a fetch that saw the prompt, from the given fetch on, and for the shell to
    // stay at it (no command sent to it still running).
    bool WaitPrompt(size_t from) {
        return Pump([&] {
            return std::any_of(
                       Listener.Fetches.begin() + long(std::min(from, Listener.Fetches.size())),
                       Listener.Fetches.end(), [](const TReceived& r) { return r.PromptSeen; }) &&
                   !Session.CommandRunning();
        });
    }
    bool List(bool& listed) {
        bool done = false;
        if (!Session.RefreshListing([&](bool ok) {
                listed = ok;
                done = true;
            }))
            return false;
        EXPECT_TRUE(Session.IsBusy());
        return Pump([&] { return done; }) && !Session.IsBusy();
    }
};

const TParsedEntry* Find(const std::vector<TParsedEntry>& entries, const std::string& name) {
    for (const TParsedEntry& e : entries)
        if (e.Name == name) return &e;
    return nullptr;
}

// A listener that accepts an unknown host key once, as a user would.
struct TAcceptingListener : TListener {
    std::vector<std::string> Asked;
    THostKeyAnswer HostKey(const THostKeyQuestion& q) override {
        Asked.push_back(q.FingerprintSHA256);
        return THostKeyAnswer::AcceptOnce;
    }
};

TEST(TerminalSession, SameLoginCarriesTheLoginAndOnlyTheHostKeyAcceptedForIt) {
    testpeers::TSshdLogin login;
    TQueueDispatcher queue;
    TAcceptingListener listener;
    TTerminalSession session(queue.Dispatcher(), listener);
    session.SetKnownHostsFile(login.Home.File("no_known_hosts")); // the key is new
    const TSSHConnection record = login.Record();
    session.PrepareLogin(record);
    session.Connect(record, {});
    ASSERT_TRUE(queue.PumpUntil([&] { return listener.Connects > 0; }, WaitMs));
    ASSERT_EQ(listener.Asked.size(), 1u);

    const TSshLoginParams same = session.SameLogin();
    EXPECT_EQ(same.Host, record.URL);
    EXPECT_EQ(same.Port, record.Port);
    EXPECT_EQ(same.Login, record.Login);
    EXPECT_EQ(same.Password, record.Password);
    EXPECT_EQ(same.Method, 1);
    EXPECT_EQ(same.KnownHostsFile, login.Home.File("no_known_hosts"));
    THostKeyQuestion question;
    question.FingerprintSHA256 = listener.Asked[0];
    EXPECT_EQ(same.HostKeyPrompt(question), THostKeyAnswer::AcceptOnce);
    question.FingerprintSHA256 = "SHA256:another";
    EXPECT_EQ(same.HostKeyPrompt(question), THostKeyAnswer::Refuse);
}

// The record's Tunnels open with the session; a list that cannot be read is refused
// with its reason before anything connects.
TEST(TerminalSession, TheRecordsTunnelsOpenWithIt) {
    testpeers::TSshdLogin login;
    TSessionHarness h;
    h.Session.SetKnownHostsFile(login.KnownHosts());
    TSSHConnection record = login.Record();
    record.Tunnels = "L:8080:db";
    try {
        h.Session.Connect(record, {});
        ADD_FAILURE() << "a bad list connected";
    } catch (const TEngineError& e) {
        EXPECT_NE(std::string(e.what()).find("Tunnels: "), std::string::npos) << e.what();
    }
    const int port = testpeers::FreePort();
    record.Tunnels = "D:127.0.0.1:" + std::to_string(port);
    ASSERT_TRUE(h.Open(record));
    EXPECT_TRUE(testpeers::CanConnect(port));
}

TEST(TerminalSession, SshLoginPromptListingAndCapture) {
    testpeers::TSshdLogin login;
    TSessionHarness h;
    h.Session.SetKnownHostsFile(login.KnownHosts());
    h.Session.Resize(80, 24);
    ASSERT_TRUE(h.Open(login.Record())) << h.Screen();
    EXPECT_NE(h.Screen().find("Connecting...\nConnected...\n"), std::string::npos) << h.Screen();
    EXPECT_EQ(h.Listener.States.back(), "Connected");
    EXPECT_EQ(h.Session.Su().CurrentUser, login.Sshd.User().Name);

    // The login shell's first prompt is recognised and makes the listing due once.
    ASSERT_TRUE(h.WaitPrompt(0)) << h.Screen();
    EXPECT_TRUE(h.Session.Terminal().AtPrompt());
    EXPECT_TRUE(h.Session.Tick().Listing);
    EXPECT_FALSE(h.Session.Tick().Listing);

    size_t from = h.Listener.Fetches.size();
    h.Session.Send("export PS1='P> '\r");
    ASSERT_TRUE(h.WaitScreen("\nP>")) << h.Screen();
    ASSERT_TRUE(h.WaitPrompt(from));

    // A folder the test account can read, listed by a hidden run.
    testpeers::TPeerFolder tree; // readable by the test account
    testpeers::WriteTextFile(tree.File("plain.txt"), "x", 0644);
    ::mkdir(tree.File("sub").c_str(), 0755);
    from = h.Listener.Fetches.size();
    h.Session.Send("cd " + tree.Path() + "\r");
    ASSERT_TRUE(h.WaitPrompt(from));
    const std::string captureFile = tree.File("capture.log");
    h.Session.StartCapture(captureFile);
    bool listed = false;
    ASSERT_TRUE(h.List(listed));
    ASSERT_TRUE(listed);
    EXPECT_EQ(h.Session.CurrentDir(), tree.Path());
    const TParsedEntry* plain = Find(h.Session.Listing(), "plain.txt");
    const TParsedEntry* sub = Find(h.Session.Listing(), "sub");
    ASSERT_TRUE(plain && sub);
    EXPECT_EQ(plain->Kind, FileViewKindFile);
    EXPECT_EQ(sub->Kind, FileViewKindFolder);
    EXPECT_EQ(Find(h.Session.Listing(), tree.Path()), nullptr); // pwd is the directory
    EXPECT_EQ(h.Screen().find("ls -1ap"), std::string::npos) << h.Screen();

    // The capture holds what the user saw, and nothing of the hidden run.
    from = h.Listener.Fetches.size();
    h.Session.Send("echo hello\r");
    ASSERT_TRUE(h.WaitScreen("\nhello\nP>")) << h.Screen();
    ASSERT_TRUE(h.WaitPrompt(from));
    h.Session.StopCapture();
    h.Session.Send("echo after\r");
    ASSERT_TRUE(h.WaitScreen("\nafter\nP>"));
    const std::string log = testpeers::ReadTextFile(captureFile);
    // The host's bell reaches the listener.
    h.Session.Send("printf 'ring\\a\\n'\r");
    ASSERT_TRUE(h.WaitScreen("\nring\nP>")) << h.Screen();
    EXPECT_EQ(h.Listener.Bells, 1);
    EXPECT_EQ(log.rfind("echo hello\r\n", 0), 0u) << log;
    EXPECT_EQ(log.substr(log.size() - 10), "hello\r\nP> ") << log;
    EXPECT_EQ(log.find("ls -1ap"), std::string::npos) << log;

    // The user's disconnect: its line on the screen, no question, no reconnect.
    h.Session.DisconnectByUser();
    ASSERT_TRUE(h.Pump([&] { return h.Listener.Disconnects > 0; }));
    EXPECT_TRUE(h.Listener.Facts.UserDisconnect);
    EXPECT_FALSE(h.Listener.Outcome.Question);
    EXPECT_FALSE(h.Session.Tick().Reconnect);
    EXPECT_NE(h.Screen().find("Disconnected..."), std::string::npos);
    EXPECT_FALSE(h.Session.RunHidden(" true\r", nullptr)); // not connected: cannot start
    EXPECT_FALSE(h.Session.IsBusy());
}

// More than the engine reads in one pass waits; the next fetch takes all of it.
// The session's own sshd process dies (the listener lives on): with auto-reconnect
// the wait is shown, the ticks bring the reconnect, and the lost session's lines stay.
// A shell that marks its prompt (OSC 133) has the directory it reported taken at the mark,
// without its prompt pattern: here the command that printed them still runs.
TEST(TerminalSession, AShellsOwnPromptMarkTakesItsDirectoryReport) {
    testpeers::TSshdLogin login;
    TSessionHarness h;
    h.Session.SetKnownHostsFile(login.KnownHosts());
    ASSERT_TRUE(h.Open(login.Record())) << h.Screen();
    ASSERT_TRUE(h.WaitPrompt(0)) << h.Screen();
    h.Session.Send("printf '\\033]7;file://box/tmp\\007\\033]133;A\\007marked'; cat\r");
    ASSERT_TRUE(h.Pump([&] { return h.Listener.Directories > 0; })) << h.Screen();
    EXPECT_EQ(h.Session.CurrentDir(), "/tmp");
    EXPECT_NE(h.Screen().find("\nmarked"), std::string::npos) << h.Screen();
    h.Session.Send("\x04"); // cat ends
}

TEST(TerminalSession, ALostConnectionIsReconnectedAfterItsWaitKeepingTheScrollback) {
    testpeers::TSshdLogin login;
    TSessionHarness h;
    h.Listener.Auto = true;
    h.Session.SetKnownHostsFile(login.KnownHosts());
    h.Session.Resize(80, 24);
    ASSERT_TRUE(h.Open(login.Record())) << h.Screen();
    h.Session.Send("seq -f 'kept%g' 1 60\r");
    ASSERT_TRUE(h.WaitScreen("kept60\n")) << h.Screen();

    auto killSession = [&] {
        const int before = h.Listener.Disconnects;
        for (pid_t pid : testpeers::Descendants(login.Sshd.Pid()))
            ::kill(pid, SIGKILL);
        return h.Pump([&] { return h.Listener.Disconnects > before; });
    };
    auto ticksUntilReconnect = [&] {
        int ticks = 1;
        while (!h.Session.Tick().Reconnect && ticks < 100)
            ++ticks;
        return ticks;
    };
    // Each loss after a good connection starts again at the first wait.
    for (int loss = 1; loss <= 2; ++loss) {
        SCOPED_TRACE(loss);
        ASSERT_TRUE(killSession());
        EXPECT_EQ(h.Listener.Outcome.ReconnectInSeconds, 1);
        EXPECT_FALSE(h.Listener.Outcome.Question);
        EXPECT_TRUE(h.Session.Retrying());
        EXPECT_NE(h.Screen().find("Reconnecting in 1 s..."), std::string::npos) << h.Screen();
        EXPECT_EQ(ticksUntilReconnect(), TTerminalSession::TicksPerSecond);
        h.Listener.Connects = h.Listener.Disconnects = 0;
        ASSERT_TRUE(h.Open(login.Record())) << h.Screen();
        EXPECT_FALSE(h.Session.Retrying());
    }
    const std::string all = ScreenText(h.Session.Terminal().Screen(), true);
    EXPECT_NE(all.find("kept1\n"), std::string::npos) << all;
    EXPECT_NE(all.find("kept60\n"), std::string::npos);

    // Disconnect during the wait stops the tries at once.
    ASSERT_TRUE(killSession());
    ASSERT_TRUE(h.Session.Retrying());
    h.Session.DisconnectByUser();
    EXPECT_FALSE(h.Session.Retrying());
    EXPECT_GT(ticksUntilReconnect(), 60);
    EXPECT_NE(h.Screen().find("Reconnecting stopped."), std::string::npos) << h.Screen();
}

TEST(TerminalSession, FloodArrivesWholeInOneFetch) {
    testpeers::TSshdLogin login;
    TSessionHarness h;
    h.Session.SetKnownHostsFile(login.KnownHosts());
    ASSERT_TRUE(h.Open(login.Record()));
    h.Session.Send("export PS1='P> '\r");
    ASSERT_TRUE(h.WaitScreen("\nP>"));
    testpeers::TPeerFolder folder;
    const std::string captureFile = folder.File("flood.log");
    h.Session.StartCapture(captureFile);

    constexpr size_t FloodBytes = 300000;
    h.Listener.Fetches.clear();
    h.Session.Send("head -c " + std::to_string(FloodBytes) +
                   " /dev/zero | tr '\\0' '\\121'; echo; echo FLOOD''END\r");
    // Nothing is fetched until the whole flood waits (nothing is pumped meanwhile).
    while (h.Session.Waiting() < FloodBytes)
        ::usleep(1000);
    ASSERT_TRUE(h.WaitScreen("\nFLOODEND\n")) << h.Screen();
    ASSERT_FALSE(h.Listener.Fetches.empty());
    EXPECT_GE(h.Listener.Fetches.front().Bytes, FloodBytes);
    h.Session.StopCapture();
    const std::string log = testpeers::ReadTextFile(captureFile);
    EXPECT_EQ(size_t(std::count(log.begin(), log.end(), 'Q')), FloodBytes);
}

// The stored type reaches the host, and the terminal's answer to a position query goes
// back to it as input that the shell reads.
// A key typed while a flood waits is handled after one slice of the flood, not after all
// of it: when the key's turn comes every byte has been fetched, the end is not yet on the
// screen; it is once the remaining slices have had their turns.
TEST(TerminalSession, KeyComesBeforeTheRestOfAFloodIsParsed) {
    testpeers::TSshdLogin login;
    TSessionHarness h;
    h.Session.SetKnownHostsFile(login.KnownHosts());
    ASSERT_TRUE(h.Open(login.Record()));
    h.Session.Send("export PS1='P> '\r");
    ASSERT_TRUE(h.WaitScreen("\nP>"));
    constexpr size_t FloodBytes = 8 * TTerminalSession::ParseSliceBytes;
    h.Listener.Fetches.clear();
    const std::string command = "head -c " + std::to_string(FloodBytes) +
                                " /dev/zero | tr '\\0' '\\121'; echo; echo FLOOD''END";
    h.Session.Send(command + "\r");
    // Nothing is pumped until the echo, the flood, its end line and the prompt all wait.
    const size_t all = command.size() + 2 + FloodBytes + std::string("\r\nFLOODEND\r\nP> ").size();
    while (h.Session.Waiting() < all)
        ::usleep(1000);
    bool keyHandled = false, endShown = true;
    size_t fetched = 0;
    h.Queue.Dispatcher()([&] { // queued behind the data notification, as a key event is
        keyHandled = true;
        endShown = h.Screen().find("FLOODEND") != std::string::npos;
        for (const TReceived& r : h.Listener.Fetches)
            fetched += r.Bytes;
    });
    ASSERT_TRUE(h.Pump([&] { return keyHandled; }));
    EXPECT_GE(fetched, FloodBytes);
    EXPECT_FALSE(endShown);
    ASSERT_TRUE(h.WaitScreen("\nFLOODEND\n")) << h.Screen();
}

// Tabs flooding at once take turns, one slice each, with one turn queued at a time: a key
// queued while three backlogs are being parsed waits for one slice, not for one per tab,
// and every tab still gets to its end.
TEST(TerminalSession, KeyWaitsForOneSliceWhileSeveralTabsFlood) {
    testpeers::TSshdLogin login;
    TQueueDispatcher queue;
    constexpr int Tabs = 3;
    constexpr size_t FloodBytes = 8 * TTerminalSession::ParseSliceBytes;
    std::vector<std::unique_ptr<TListener>> listeners;
    std::vector<std::unique_ptr<TTerminalSession>> tabs;
    const auto screen = [&](int i) { return ScreenText(tabs[i]->Terminal().Screen(), true); };
    for (int i = 0; i < Tabs; ++i) {
        listeners.push_back(std::make_unique<TListener>());
        tabs.push_back(std::make_unique<TTerminalSession>(queue.Dispatcher(), *listeners[i]));
        tabs[i]->SetKnownHostsFile(login.KnownHosts());
        tabs[i]->PrepareLogin(login.Record());
        tabs[i]->Connect(login.Record(), {});
        ASSERT_TRUE(queue.PumpUntil([&] { return listeners[i]->Connects > 0; }, WaitMs));
        tabs[i]->Send("export PS1='P> '\r");
        ASSERT_TRUE(
            queue.PumpUntil([&] { return screen(i).find("\nP>") != std::string::npos; }, WaitMs));
    }
    const std::string command = "head -c " + std::to_string(FloodBytes) +
                                " /dev/zero | tr '\\0' '\\121'; echo; echo FLOOD''END\r";
    for (auto& tab : tabs)
        tab->Send(command);
    for (auto& tab : tabs)
        while (tab->Waiting() < FloodBytes)
            ::usleep(1000);
    const auto slices = [&] {
        int n = 0;
        for (const auto& l : listeners)
            n += l->Screens;
        return n;
    };
    // Every tab has taken its bytes and parsed a slice or more: the floods are under way.
    queue.PumpPending();
    queue.PumpPending();
    const int before = slices();
    int atKey = -1;
    queue.Dispatcher()([&] { atKey = slices(); });
    ASSERT_TRUE(queue.PumpUntil([&] { return atKey >= 0; }, WaitMs));
    EXPECT_LE(atKey - before, 1);
    for (int i = 0; i < Tabs; ++i)
        EXPECT_TRUE(queue.PumpUntil(
            [&] { return screen(i).find("\nFLOODEND\n") != std::string::npos; }, WaitMs))
            << screen(i);
}

// Each tab posts through its own dispatcher, as each panel does. The shared turn was queued
// through the tab that is then closed, and its dispatcher dropped it: the other tab still
// gets its turns and parses its flood to the end.
TEST(TerminalSession, ClosingTheTabThatQueuedTheTurnLeavesTheOthersTheirTurns) {
    testpeers::TSshdLogin login;
    constexpr size_t FloodBytes = 8 * TTerminalSession::ParseSliceBytes;
    auto closedQueue = std::make_unique<TQueueDispatcher>();
    TListener closedListener;
    auto closed = std::make_unique<TTerminalSession>(closedQueue->Dispatcher(), closedListener);
    TSessionHarness other;
    const std::string command = "head -c " + std::to_string(FloodBytes) +
                                " /dev/zero | tr '\\0' '\\121'; echo; echo FLOOD''END\r";
    for (TTerminalSession* tab : {closed.get(), &other.Session}) {
        TQueueDispatcher& queue = tab == closed.get() ? *closedQueue : other.Queue;
        TListener& listener = tab == closed.get() ? closedListener : other.Listener;
        tab->SetKnownHostsFile(login.KnownHosts());
        tab->PrepareLogin(login.Record());
        tab->Connect(login.Record(), {});
        ASSERT_TRUE(queue.PumpUntil([&] { return listener.Connects > 0; }, WaitMs));
        tab->Send("export PS1='P> '\r");
        ASSERT_TRUE(queue.PumpUntil(
            [&] {
                return ScreenText(tab->Terminal().Screen(), true).find("\nP>") != std::string::npos;
            },
            WaitMs));
        tab->Send(command);
        while (tab->Waiting() < FloodBytes)
            ::usleep(1000);
    }
    closedQueue->PumpPending(); // takes its flood first: the next turn goes through its queue
    other.Queue.PumpPending();
    closed.reset();
    closedQueue.reset();
    EXPECT_TRUE(other.WaitScreen("\nFLOODEND\n")) << other.Screen();
}

// Bytes the process's allocations hold, on every thread's heap and mapped on their own,
// scrollback block chunks included.
size_t HeapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd + TBlockPool::Shared().HeldBytes();
}

// For what happens on other threads, without a dispatcher to pump.
bool WaitUntil(const std::function<bool()>& pred) {
    for (int waited = 0; !pred(); waited += 10) {
        if (waited >= WaitMs) return false;
        ::usleep(10 * 1000);
    }
    return true;
}

size_t ThreadCount() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// A tab closed while its host floods: once its worker thread has ended, nothing of the
// flood's buffers (the engine's, libssh's, the terminal's) is left on the heap. The first
// round leaves what the libraries keep for good (their one-time set-up).
TEST(TerminalSession, DestroyedMidFloodFreesItsBuffers) {
    testpeers::TSshdLogin login;
    const size_t threads = ThreadCount();
    size_t before = 0;
    for (int round = 0; round < 2; ++round) {
        if (round == 1) before = HeapInUse();
        {
            TSessionHarness h;
            h.Session.SetKnownHostsFile(login.KnownHosts());
            h.Session.Resize(80, 24);
            ASSERT_TRUE(h.Open(login.Record())) << h.Screen();
            h.Session.Send("yes 'a long line of flood text, over and over again'\r");
            const auto received = [&] {
                size_t n = 0;
                for (const TReceived& r : h.Listener.Fetches)
                    n += r.Bytes;
                return n;
            };
            ASSERT_TRUE(h.Pump([&] { return received() >= (8u << 20); }));
            ASSERT_TRUE(WaitUntil([&] { return h.Session.Waiting() > 0; }));
        } // mid-flood, with bytes waiting
        ASSERT_TRUE(WaitUntil([&] { return ThreadCount() == threads; }));
    }
    EXPECT_LT(HeapInUse(), before + (256u << 10))
        << "before " << before << ", after " << HeapInUse();
}

TEST(TerminalSession, TypeIsAnnouncedAndQueriesAreAnswered) {
    testpeers::TSshdLogin login;
    TSessionHarness h;
    h.Session.SetKnownHostsFile(login.KnownHosts());
    h.Session.Resize(80, 24);
    TSSHConnection record = login.Record();
    record.TerminalType = 1;
    ASSERT_TRUE(h.Open(record));
    EXPECT_EQ(h.Session.Terminal().Type(), TTerminalType::Xterm256Color);
    h.Session.Send("export PS1='P> '\r");
    ASSERT_TRUE(h.WaitScreen("\nP>"));
    h.Session.Send("clear; echo T=$TERM; printf '\\033[3;7H\\033[6n'; read -r -s -d R x; "
                   "echo; echo \"AT=${x#*[}\"\r");
    ASSERT_TRUE(h.WaitScreen("AT=3;7\n")) << h.Screen();
    EXPECT_NE(h.Screen().find("T=xterm-256color\n"), std::string::npos) << h.Screen();
}

TEST(TerminalSession, TelnetShellPromptAndListing) {
    testpeers::TTelnetdPeer telnetd("/bin/sh");
    TSessionHarness h;
    TSSHConnection record;
    record.URL = "127.0.0.1";
    record.Port = telnetd.Port();
    record.Protocol = 1;
    ASSERT_TRUE(h.Open(record)) << h.Screen();
    ASSERT_TRUE(h.WaitPrompt(0)) << h.Screen();
    EXPECT_TRUE(h.Session.Tick().Listing); // the listing after connecting

    // A typed "cd " holds keys for two ticks and lists at the next prompt.
    h.Session.SetListingWanted(false);
    h.Session.TrackCommandLine("# cd /");
    EXPECT_TRUE(h.Session.ListingWanted());
    EXPECT_EQ(h.Session.HoldTicks(), TTerminalSession::HoldTicksAfterCd);
    const size_t from = h.Listener.Fetches.size();
    h.Session.Send("cd /\r");
    ASSERT_TRUE(h.WaitPrompt(from));
    EXPECT_FALSE(h.Session.ListingWanted());
    EXPECT_TRUE(h.Session.Tick().Listing);
    EXPECT_EQ(h.Session.HoldTicks(), TTerminalSession::HoldTicksAfterCd - 1);

    bool listed = false;
    ASSERT_TRUE(h.List(listed));
    ASSERT_TRUE(listed);
    EXPECT_EQ(h.Session.CurrentDir(), "/");
    const TParsedEntry* etc = Find(h.Session.Listing(), "etc");
    ASSERT_TRUE(etc);
    EXPECT_EQ(etc->Kind, FileViewKindFolder);
}

// A listing due, or asked for, while a command sent to the shell runs waits for the prompt
// that ends the command: its line would be typed ahead into the command, and the run would
// take all the command's output up to that prompt for its own. (The command reads nothing:
// keys typed before the shell hands the terminal back to the command are neither echoed nor
// ended by a line feed, so a test that types into it races the shell.)
TEST(TerminalSession, ListingWaitsForTheCommandTheShellRuns) {
    testpeers::TTelnetdPeer telnetd("/bin/sh");
    testpeers::TSshdLogin ssh;
    TSSHConnection overTelnet;
    overTelnet.URL = "127.0.0.1";
    overTelnet.Port = telnetd.Port();
    overTelnet.Protocol = 1;
    for (const TSSHConnection& record : {overTelnet, ssh.Record()}) {
        SCOPED_TRACE(record.Protocol);
        TSessionHarness h;
        h.Session.SetKnownHostsFile(ssh.KnownHosts());
        ASSERT_TRUE(h.Open(record)) << h.Screen();
        ASSERT_TRUE(h.WaitPrompt(0)) << h.Screen(); // the listing after connecting is due
        const size_t from = h.Listener.Fetches.size();
        h.Session.Send("sleep 1; echo got-$((40 + 2))\r");
        EXPECT_FALSE(h.Session.Tick().Listing); // sent, not yet echoed
        ASSERT_TRUE(h.WaitScreen("echo got-$((40 + 2))")) << h.Screen();
        EXPECT_FALSE(h.Session.Tick().Listing);
        EXPECT_TRUE(h.Session.CommandRunning());
        ASSERT_FALSE(h.Session.RefreshListing(nullptr));
        EXPECT_FALSE(h.Session.RunHidden(" cd /\r", nullptr));

        ASSERT_TRUE(h.WaitScreen("\ngot-42\n")) << h.Screen();
        ASSERT_TRUE(h.WaitPrompt(from)) << h.Screen();
        EXPECT_TRUE(h.Session.Tick().Listing); // now, once
        EXPECT_FALSE(h.Session.Tick().Listing);
        bool listed = false;
        ASSERT_TRUE(h.List(listed));
        EXPECT_TRUE(listed);
        EXPECT_FALSE(h.Session.Listing().empty());
        EXPECT_EQ(h.Screen().find("ls -1ap"), std::string::npos) << h.Screen();
    }
}

// A connection in a legacy encoding shows the host's text and sends its own in that
// encoding, over Telnet and SSH: what printf writes from octal escapes, and what the
// shell counts of a typed line.
TEST(TerminalSession, LegacyEncodingsOverTelnetAndSsh) {
    const struct {
        const char* Encoding;
        std::string Text, Octal; // Octal: the text's bytes in that encoding
        std::string Degree;      // "°", ambiguous width: two cells in an East Asian encoding
        int DegreeCells;
    } cases[] = {
        {"KOI8-R", "Привет", "\\360\\322\\311\\327\\305\\324", "\x9C", 1},
        {"GBK", "你好", "\\304\\343\\272\\303", "\xA1\xE3", 2},
    };
    testpeers::TTelnetdPeer telnetd("/bin/sh");
    testpeers::TSshdLogin login;
    TSSHConnection telnet;
    telnet.URL = "127.0.0.1";
    telnet.Port = telnetd.Port();
    telnet.Protocol = 1;
    for (const TSSHConnection& base : {telnet, login.Record()}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Encoding) + (base.Protocol == 1 ? " telnet" : " ssh"));
            TSessionHarness h;
            h.Session.SetKnownHostsFile(login.KnownHosts());
            TSSHConnection record = base;
            record.Encoding = c.Encoding;
            ASSERT_TRUE(h.Open(record)) << h.Screen();
            ASSERT_TRUE(h.WaitPrompt(0)) << h.Screen();
            h.Session.Send("printf '<" + c.Octal + ">\\n'\r");
            EXPECT_TRUE(h.WaitScreen("<" + c.Text + ">")) << h.Screen();
            // Sent in the encoding: the host counts its bytes.
            h.Session.Send(h.Session.ToHostText("echo " + c.Text + " | wc -c\r"));
            const std::string count = std::to_string(c.Octal.size() / 4 + 1);
            EXPECT_TRUE(h.WaitScreen("\n" + count + "\n")) << h.Screen();
            // busybox's line editor echoes the bytes as they came: decoded on screen.
            if (base.Protocol == 1) EXPECT_TRUE(h.WaitScreen("echo " + c.Text)) << h.Screen();
            const int x = h.Session.Terminal().Screen().CursorX;
            h.Session.Show(c.Degree);
            EXPECT_EQ(h.Session.Terminal().Screen().CursorX, x + c.DegreeCells);
        }
    }
}

// The session's part of the environment: the locale follows the connection's encoding,
// its own list goes along, and the ssh config lines left unrun show in the state text.
TEST(TerminalSession, SshEnvironmentFollowsTheRecordAndIgnoredLinesAreSaid) {
    testpeers::TSshdLogin login("AcceptEnv LANG LC_* KV_*\n");
    ::setenv("LANG", "C.UTF-8", 1);
    const std::string config = login.Home.File("ssh_config");
    testpeers::WriteTextFile(config, "Match exec true\n  User nobody-here\n");
    const struct {
        const char* Encoding;
        const char* Environment;
        const char* Expected;
    } cases[] = {
        {"", "", "<C.UTF-8|>"},
        {"KOI8-R", "KV_SET=mine", "<|mine>"}, // no UTF-8 locale for a KOI8-R host
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Expected);
        TSessionHarness h;
        h.Session.SetKnownHostsFile(login.KnownHosts());
        h.Session.SetSshConfigFiles({config});
        TSSHConnection record = login.Record();
        record.Encoding = c.Encoding;
        record.Environment = c.Environment;
        ASSERT_TRUE(h.Open(record)) << h.Screen();
        EXPECT_NE(std::find(h.Listener.States.begin(), h.Listener.States.end(),
                            "Connected; ssh config: Match exec lines ignored"),
                  h.Listener.States.end());
        ASSERT_TRUE(h.WaitPrompt(0)) << h.Screen();
        h.Session.Send("echo \"<$LANG|$KV_SET>\"\r");
        EXPECT_TRUE(h.WaitScreen(c.Expected)) << h.Screen();
    }
}

} // namespace
} // namespace korvane
