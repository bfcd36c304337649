// `cat` of a 64 MiB file through a pty shell on the test sshd: the engine
// alone, the engine feeding the terminal core, and OpenSSH's client running
// `ssh host cat file > /dev/null` (and the same with a pty, -tt), a bare
// libssh reader of a pty channel, in MB/s; last the same cat through a local
// pty without SSH, the ceiling of a pty shell, and through the engine's own
// local shell beside it. EngineThroughJump runs the engine's session over a jump
// host (the same sshd) to show what the relay costs.
// Needs KORVANE_SOURCE_DIR (the test account) and root, like the peer tests.
#include "bench/support/BenchSshd.h"
#include "engine/KeyHolder.h"
#include "engine/TerminalEngine.h"
#include "terminal/Terminal.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <libssh/libssh.h>
#include <memory>
#include <stdexcept>
#include <sys/resource.h>

namespace {

using namespace korvane;
using Clock = std::chrono::steady_clock;

constexpr size_t FileBytes = 64u << 20;
using bench::MB;
using bench::WaitMs;

struct TFixture {
    bench::TBenchSshd& Server = bench::TBenchSshd::Get();
    testpeers::TSshdPeer& Sshd = Server.Sshd;
    std::string File = Sshd.Folder() + "/stream.txt";
    TFixture() {
        // Text lines, as a build log prints them; no trailing marker inside.
        std::string line =
            "the quick brown fox jumps over the lazy dog 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ\n";
        std::string text;
        text.reserve(FileBytes);
        while (text.size() + line.size() <= FileBytes)
            text += line;
        text.append(FileBytes - text.size(), 'x');
        testpeers::WriteTextFile(File, text, 0644);
    }
    static TFixture& Get() {
        static TFixture fixture;
        return fixture;
    }
};

// Logs in, runs cat through the shell and takes every byte as a panel would.
double ProcessCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Share of one core our whole process (worker included) used during the last stream.
double LastCpuShare = 0;
// Most bytes that waited for the owner at once during the last stream.
double LastPeakKiB = 0;

enum class TRoute { Direct, ThroughJump, LocalShell };

double EngineMBps(bool feedCore, TRoute route = TRoute::Direct) {
    auto& f = TFixture::Get();
    TQueueDispatcher queue;
    TTerminalEngine engine(queue.Dispatcher());
    TTerminal terminal;
    terminal.Resize(80, 25);
    terminal.SetScrollbackLines(1000);
    size_t received = 0;
    std::string tail;
    bool connected = false, ended = false;
    engine.SetSink({[&] { connected = true; }, [&] { ended = true; },
                    [&](size_t) {
                        std::string bytes = engine.ReceiveAll();
                        received += bytes.size();
                        if (feedCore) terminal.Write(bytes);
                        tail = (tail + bytes)
                                   .substr((tail.size() + bytes.size()) > 64
                                               ? tail.size() + bytes.size() - 64
                                               : 0);
                    },
                    nullptr, [](const THostKeyQuestion&) { return THostKeyAnswer::AcceptOnce; }});
    engine.SetLogin(f.Sshd.User().Name);
    engine.SetPassword(f.Sshd.User().Password);
    if (route == TRoute::ThroughJump) {
        TJumpHop hop;
        hop.Host = "127.0.0.1";
        hop.Port = f.Sshd.Port();
        hop.Login = f.Sshd.User().Name;
        hop.Password = f.Sshd.User().Password;
        hop.Method = 1;
        engine.SetJumpHosts({hop});
    }
    if (route == TRoute::LocalShell)
        engine.Connect({}, 0, ProtocolLocalShell);
    else
        engine.Connect("127.0.0.1", f.Sshd.Port(), ProtocolSSH2);
    if (!queue.PumpUntil([&] { return connected || ended; }, WaitMs) || !connected)
        throw std::runtime_error("login failed: " + engine.ErrorText(engine.LastError()));
    engine.Send("export PS1='READY''> '\r");
    queue.PumpUntil([&] { return tail.find("READY> ") != std::string::npos; }, WaitMs);
    received = 0;
    tail.clear();
    auto start = Clock::now();
    double cpuStart = ProcessCpuSeconds();
    engine.Send("cat " + f.File + "; echo END''MARK\r");
    queue.PumpUntil([&] { return tail.find("ENDMARK") != std::string::npos || ended; }, WaitMs);
    std::chrono::duration<double> took = Clock::now() - start;
    LastCpuShare = (ProcessCpuSeconds() - cpuStart) / took.count();
    LastPeakKiB = static_cast<double>(engine.PeakWaiting()) / 1024;
    if (received < FileBytes) throw std::runtime_error("stream cut short");
    return static_cast<double>(received) / MB / took.count();
}

double OpenSshMBps(bool pty) {
    auto& f = TFixture::Get();
    std::string command = "ssh " + f.Server.OpenSshOptions() + (pty ? " -tt" : "") + " -p " +
                          std::to_string(f.Sshd.Port()) + " " + f.Server.UserAtHost() + " cat " +
                          f.File + " </dev/null >/dev/null";
    auto start = Clock::now();
    if (std::system(command.c_str()) != 0) throw std::runtime_error("ssh failed");
    std::chrono::duration<double> took = Clock::now() - start;
    return static_cast<double>(FileBytes) / MB / took.count();
}

// A bare libssh client: one pty channel running cat, read blocking until the
// end. The ceiling of any libssh-based terminal, with nothing but decryption.
double BareLibsshPtyMBps() {
    auto& f = TFixture::Get();
    std::unique_ptr<ssh_session_struct, void (*)(ssh_session)> session(ssh_new(), ssh_free);
    int port = f.Sshd.Port();
    ssh_options_set(session.get(), SSH_OPTIONS_HOST, "127.0.0.1");
    ssh_options_set(session.get(), SSH_OPTIONS_PORT, &port);
    ssh_options_set(session.get(), SSH_OPTIONS_USER, f.Sshd.User().Name.c_str());
    if (ssh_connect(session.get()) != SSH_OK) throw std::runtime_error("libssh connect failed");
    ssh_key serverKey = nullptr;
    char* base64 = nullptr;
    bool known = ssh_get_server_publickey(session.get(), &serverKey) == SSH_OK &&
                 ssh_pki_export_pubkey_base64(serverKey, &base64) == SSH_OK &&
                 f.Sshd.HostPublicKey(ssh_key_type_to_char(ssh_key_type(serverKey))) ==
                     std::string(ssh_key_type_to_char(ssh_key_type(serverKey))) + " " + base64;
    ssh_string_free_char(base64);
    ssh_key_free(serverKey);
    if (!known) throw std::runtime_error("unexpected host key");
    if (ssh_userauth_password(session.get(), nullptr, f.Sshd.User().Password.c_str()) !=
        SSH_AUTH_SUCCESS)
        throw std::runtime_error("libssh login failed");
    ssh_channel channel = ssh_channel_new(session.get());
    if (ssh_channel_open_session(channel) != SSH_OK ||
        ssh_channel_request_pty_size(channel, "vt100", 80, 25) != SSH_OK)
        throw std::runtime_error("libssh pty failed");
    auto start = Clock::now();
    if (ssh_channel_request_exec(channel, ("cat " + f.File).c_str()) != SSH_OK)
        throw std::runtime_error("libssh exec failed");
    static char buffer[64 * 1024];
    size_t received = 0;
    int n;
    while ((n = ssh_channel_read(channel, buffer, sizeof buffer, 0)) > 0)
        received += static_cast<size_t>(n);
    std::chrono::duration<double> took = Clock::now() - start;
    ssh_channel_free(channel);
    if (received < FileBytes) throw std::runtime_error("libssh stream cut short");
    return static_cast<double>(received) / MB / took.count();
}

// The pty alone, without SSH: the ceiling of any client's `cat` through a shell.
double LocalPtyMBps() {
    auto& f = TFixture::Get();
    std::string command = "script -qec 'cat " + f.File + "' /dev/null </dev/null >/dev/null";
    auto start = Clock::now();
    if (std::system(command.c_str()) != 0) throw std::runtime_error("script failed");
    std::chrono::duration<double> took = Clock::now() - start;
    return static_cast<double>(FileBytes) / MB / took.count();
}

template <typename F> void Measure(benchmark::State& state, F measure) {
    double sum = 0, cpu = 0, peak = 0;
    LastCpuShare = 0;
    LastPeakKiB = 0;
    for (auto _ : state) {
        double mbps = measure();
        sum += mbps;
        cpu += LastCpuShare;
        peak = std::max(peak, LastPeakKiB);
        state.SetIterationTime(static_cast<double>(FileBytes) / MB / mbps);
    }
    state.counters["MB/s"] = sum / static_cast<double>(state.iterations());
    if (cpu > 0) state.counters["cpu_share"] = cpu / static_cast<double>(state.iterations());
    if (peak > 0) state.counters["peak_waiting_KiB"] = peak;
}

void EngineAlone(benchmark::State& state) {
    Measure(state, [] { return EngineMBps(false); });
}
void EnginePlusCore(benchmark::State& state) {
    Measure(state, [] { return EngineMBps(true); });
}
void EngineThroughJump(benchmark::State& state) {
    Measure(state, [] { return EngineMBps(false, TRoute::ThroughJump); });
}
void OpenSshClient(benchmark::State& state) {
    Measure(state, [] { return OpenSshMBps(false); });
}
void OpenSshClientPty(benchmark::State& state) {
    Measure(state, [] { return OpenSshMBps(true); });
}
void BareLibsshPty(benchmark::State& state) {
    Measure(state, [] { return BareLibsshPtyMBps(); });
}
void LocalPtyOnly(benchmark::State& state) {
    Measure(state, [] { return LocalPtyMBps(); });
}
void LocalShellEngine(benchmark::State& state) {
    Measure(state, [] { return EngineMBps(false, TRoute::LocalShell); });
}

BENCHMARK(EngineAlone)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(EnginePlusCore)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineThroughJump)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenSshClient)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenSshClientPty)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BareLibsshPty)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(LocalPtyOnly)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(LocalShellEngine)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
