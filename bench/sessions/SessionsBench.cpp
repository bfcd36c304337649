// Many sessions flooding at once: N terminal sessions (engine, session layer and terminal
// core, no view) each taking `cat` of a 64 MiB text file from the test sshd through a pty,
// beside N OpenSSH clients `ssh -tt host cat file > /dev/null` run in parallel in the same
// run; this process's resident memory before, at its peak during and after the floods; and
// how long a keystroke in an idle tab takes to come back echoed while the other tabs flood,
// beside the same while as many OpenSSH clients flood (what the loaded machine costs).
// Needs KORVANE_SOURCE_DIR (the test account) and root, like the peer tests.
#include "bench/support/BenchSshd.h"
#include "bench/support/Streams.h"
#include "config/SSHConnection.h"
#include "session/TerminalSession.h"
#include "tools/ScreenDump.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

using namespace korvane;
using Clock = std::chrono::steady_clock;
using bench::MB;

constexpr std::size_t FileBytes = 64u << 20;
constexpr int WaitMs = 600000; // twenty floods on a loaded machine

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// VmRSS or VmHWM of this process, in MB.
double StatusMB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(line.find(':') + 1)) * 1024 / MB;
    return 0;
}

// Starts the peak (VmHWM) afresh from the current RSS.
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct TFixture {
    bench::TBenchSshd& Server = bench::TBenchSshd::Get();
    testpeers::TSshdPeer& Sshd = Server.Sshd;
    testpeers::TPeerFolder Folder; // the file and known_hosts; removed at the end
    std::string File = Folder.File("build.log");
    std::string KnownHosts = Folder.File("known_hosts");

    TFixture() {
        // A build log written a piece at a time, so that the text never sits in our memory.
        std::string piece = bench::BuildLog(1 << 20);
        std::erase(piece, '\r');
        std::ofstream out(File, std::ios::binary);
        for (std::size_t written = 0; written < FileBytes; written += piece.size())
            out.write(piece.data(),
                      static_cast<std::streamsize>(std::min(piece.size(), FileBytes - written)));
        out.close();
        testpeers::WriteTextFile(KnownHosts, "[127.0.0.1]:" + std::to_string(Sshd.Port()) + " " +
                                                 Sshd.HostPublicKey("ssh-ed25519") + "\n");
    }

    TSSHConnection Record() const {
        TSSHConnection c;
        c.Name = "bench";
        c.URL = "127.0.0.1";
        c.Port = Sshd.Port();
        c.Protocol = 3;
        c.Login = Sshd.User().Name;
        c.Password = Sshd.User().Password;
        c.SavePassword = true;
        return c;
    }
};

// One tab without its widget: counts what it received and when the end mark arrived.
struct TTab : ISessionListener {
    TTerminalSession Session;
    bool Up = false, Down = false;
    std::size_t Bytes = 0;
    std::size_t WatchFrom = 0; // look for the mark once this much has arrived
    std::string Mark;
    bool Seen = false;
    Clock::time_point Done;
    bool EchoDue = false; // a keystroke went out; its echo is the next bytes to arrive
    Clock::time_point Echoed;

    explicit TTab(TDispatcher dispatcher) : Session(std::move(dispatcher), *this) {}

    // Received bytes reach the screen a slice at a time: the mark is looked for on each.
    void ScreenChanged() override {
        if (!Seen && !Mark.empty() && Bytes >= WatchFrom &&
            ScreenText(Session.Terminal().Screen(), false).find(Mark) != std::string::npos) {
            Seen = true;
            Done = Clock::now();
        }
    }
    void Received(const TReceived& r) override {
        Bytes += r.Bytes;
        if (EchoDue && r.Bytes > 0) {
            EchoDue = false;
            Echoed = Clock::now();
        }
        ScreenChanged();
    }
    void Connected() override { Up = true; }
    void Disconnected(const TDisconnectFacts&, const TDisconnectOutcome&) override { Down = true; }
    void StateChanged(int, const std::string&) override {}

    // Sends the command and waits for the mark it prints when done (from minBytes on).
    void Expect(const std::string& command, const std::string& mark, std::size_t minBytes) {
        Mark = mark;
        Seen = false;
        WatchFrom = Bytes + minBytes;
        Session.Send(command);
    }
};

struct TRun {
    double TotalMBps = 0, SlowestMBps = 0, FastestMBps = 0;
    double RssBefore = 0, RssPeak = 0, RssAfter = 0, RssClosed = 0;
    // Keystroke to echo in an idle tab, ms: p50 and p95 while the other tabs flood, and
    // while as many OpenSSH clients flood instead (the machine's own share).
    double EchoP50 = 0, EchoP95 = 0, BaseP50 = 0, BaseP95 = 0;
    std::size_t Echoes = 0, BaseEchoes = 0; // keystrokes measured before the floods ended
};

constexpr int Keystrokes = 40;
constexpr int KeystrokeGapMs = 50;

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// Starts `ssh -tt host cat file > /dev/null` count times; returns their pids.
std::vector<pid_t> StartOpenSsh(TFixture& f, int count) {
    const std::string command = "ssh " + f.Server.OpenSshOptions() + " -tt -p " +
                                std::to_string(f.Sshd.Port()) + " " + f.Server.UserAtHost() +
                                " cat " + f.File + " </dev/null >/dev/null";
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        pid_t pid = 0;
        const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
        if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            throw std::runtime_error("cannot start ssh");
        children.push_back(pid);
    }
    return children;
}

bool WaitAll(const std::vector<pid_t>& children) {
    bool ok = true;
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return ok;
}

TRun Sessions(TFixture& f, int n) {
    TRun run;
    const double rssStart = StatusMB("VmRSS:");
    TQueueDispatcher queue;
    std::vector<std::unique_ptr<TTab>> tabs;
    for (int i = 0; i < n; ++i) {
        tabs.push_back(std::make_unique<TTab>(queue.Dispatcher()));
        TTab& tab = *tabs.back();
        tab.Session.SetKnownHostsFile(f.KnownHosts);
        tab.Session.Resize(80, 25);
        tab.Session.PrepareLogin(f.Record());
        tab.Session.Connect(f.Record(), {});
    }
    // Pumps as the window's event loop does, with each tab's 500 ms tick.
    auto tick = Clock::now();
    const auto pump = [&](auto until, int ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            if (Clock::now() - tick >= std::chrono::milliseconds(500)) {
                tick = Clock::now();
                for (auto& t : tabs)
                    t->Session.Tick();
            }
            if (queue.PumpUntil(until, 50) || Clock::now() >= end) return until();
        }
    };
    const auto all = [&](auto pred) {
        return pump(
            [&] {
                for (const auto& t : tabs)
                    if (!pred(*t)) return false;
                return true;
            },
            WaitMs);
    };
    if (!all([](TTab& t) { return t.Up || t.Down; }) ||
        !all([](TTab& t) { return t.Up && !t.Down; }))
        throw std::runtime_error("a session did not log in");
    for (auto& t : tabs)
        t->Expect("export PS1='READY''> '\r", "READY>", 0); // the screen's text ends the row
    if (!all([](TTab& t) { return t.Seen || t.Down; }) || !all([](TTab& t) { return !t.Down; }))
        throw std::runtime_error("no prompt");

    run.RssBefore = StatusMB("VmRSS:");
    ResetPeak();
    const auto start = Clock::now();
    for (auto& t : tabs)
        t->Expect("cat " + f.File + "; echo END''MARK\r", "ENDMARK", FileBytes);
    if (!all([](TTab& t) { return t.Seen || t.Down; })) throw std::runtime_error("flood stalled");
    const double took = Seconds(start);
    run.RssPeak = StatusMB("VmHWM:");
    run.TotalMBps = n * static_cast<double>(FileBytes) / MB / took;
    run.SlowestMBps = 1e9;
    for (auto& t : tabs) {
        if (t->Down) throw std::runtime_error("a session ended during the flood");
        const double mbps = static_cast<double>(FileBytes) / MB /
                            std::chrono::duration<double>(t->Done - start).count();
        run.SlowestMBps = std::min(run.SlowestMBps, mbps);
        run.FastestMBps = std::max(run.FastestMBps, mbps);
    }
    // Idle for a moment, as tabs are after a flood: what is kept now is kept for good.
    pump([] { return false; }, 1200);
    run.RssAfter = StatusMB("VmRSS:");

    // Keystrokes in the first tab, each posted to the owner's queue as a key event is,
    // while the others flood; then while as many OpenSSH clients flood instead.
    const auto type = [&](const std::function<bool()>& flooding) {
        std::vector<double> ms;
        TTab& typing = *tabs[0];
        while (static_cast<int>(ms.size()) < Keystrokes && flooding()) {
            pump([] { return false; }, KeystrokeGapMs);
            const auto posted = Clock::now();
            queue.Dispatcher()([&typing] {
                typing.EchoDue = true;
                typing.Session.Send("x");
            });
            if (!pump([&] { return !typing.EchoDue && typing.Echoed > posted; }, WaitMs))
                throw std::runtime_error("no echo");
            ms.push_back(std::chrono::duration<double, std::milli>(typing.Echoed - posted).count());
        }
        typing.Session.Send("\x15"); // the typed line goes
        return ms;
    };
    if (n > 1) {
        for (std::size_t i = 1; i < tabs.size(); ++i)
            tabs[i]->Expect("cat " + f.File + "; echo END''MARK\r", "ENDMARK", FileBytes);
        const auto flooding = [&] {
            for (std::size_t i = 1; i < tabs.size(); ++i)
                if (!tabs[i]->Seen) return true;
            return false;
        };
        const std::vector<double> ours = type(flooding);
        if (!all([](TTab& t) { return t.Seen || t.Down; })) throw std::runtime_error("stalled");
        const std::vector<pid_t> clients = StartOpenSsh(f, n - 1);
        const std::vector<double> base = type([&] {
            for (pid_t pid : clients)
                if (::waitpid(pid, nullptr, WNOHANG) == 0) return true;
            return false;
        });
        WaitAll(clients);
        run.Echoes = ours.size();
        run.BaseEchoes = base.size();
        run.EchoP50 = Percentile(ours, 0.5);
        run.EchoP95 = Percentile(ours, 0.95);
        run.BaseP50 = Percentile(base, 0.5);
        run.BaseP95 = Percentile(base, 0.95);
    }
    tabs.clear();
    queue.PumpUntil([] { return false; }, 200);
    tabs.shrink_to_fit();
    run.RssClosed = StatusMB("VmRSS:") - rssStart;
    return run;
}

// N OpenSSH clients at once, each `ssh -tt host cat file > /dev/null`: total MB/s.
double OpenSsh(TFixture& f, int n) {
    const auto start = Clock::now();
    if (!WaitAll(StartOpenSsh(f, n))) throw std::runtime_error("ssh failed");
    return n * static_cast<double>(FileBytes) / MB / Seconds(start);
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<int> counts = {1, 5, 20};
    if (argc > 1) counts = {std::atoi(argv[1])};
    try {
        TFixture f;
        std::printf("%-8s %10s %10s %9s %8s | %8s %8s %8s %8s\n", "sessions", "MB/s", "ssh -tt",
                    "ratio", "per-tab", "RSS MB", "peak", "after", "closed+");
        for (int n : counts) {
            const TRun run = Sessions(f, n);
            const double reference = OpenSsh(f, n);
            std::printf("%-8d %10.1f %10.1f %8.2fx %8.1f | %8.1f %8.1f %8.1f %8.1f\n", n,
                        run.TotalMBps, reference, run.TotalMBps / reference, run.TotalMBps / n,
                        run.RssBefore, run.RssPeak, run.RssAfter, run.RssClosed);
            std::printf("         slowest tab %.1f MB/s, fastest %.1f MB/s; after the floods "
                        "%+.1f MB against before (target within 20 MB: %s)%s\n",
                        run.SlowestMBps, run.FastestMBps, run.RssAfter - run.RssBefore,
                        run.RssAfter - run.RssBefore <= 20 ? "met" : "MISSED",
                        n == 20 ? (run.RssPeak < 150 ? "; peak under 150 MB: met"
                                                     : "; peak under 150 MB: MISSED")
                                : "");
            if (n > 1)
                std::printf("         keystroke to echo with %d tabs flooding: p50 %.1f ms, p95 "
                            "%.1f ms (%zu keys); with %d OpenSSH clients flooding: p50 %.1f ms, "
                            "p95 %.1f ms (%zu keys); p95 above the machine's %+.1f ms (target "
                            "<= 50 ms: %s)\n",
                            n - 1, run.EchoP50, run.EchoP95, run.Echoes, n - 1, run.BaseP50,
                            run.BaseP95, run.BaseEchoes, run.EchoP95 - run.BaseP95,
                            run.EchoP95 - run.BaseP95 <= 50 ? "met" : "MISSED");
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sessions bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
