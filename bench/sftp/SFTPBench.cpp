// Download and upload of a 64 MiB file through TSFTPClient, beside OpenSSH's
// `sftp -b` (whole process: start, key exchange, login, transfer) on the same
// file, in MB/s. Ours is measured the same way (connect, log in with a key,
// transfer, disconnect) and, separately, the transfer alone.
// Needs KORVANE_SOURCE_DIR (the test account) and root, like the peer tests.
#include "bench/support/BenchSshd.h"
#include "engine/KeyHolder.h"
#include "engine/SFTPClient.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <pwd.h>
#include <random>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace korvane;
using Clock = std::chrono::steady_clock;

// 64 MiB is 67,108,864 bytes, a multiple of 8, so the fill loop below writes every byte with no
// tail left over.
constexpr size_t FileBytes = 64u << 20;
using bench::MB;
using bench::WaitMs;
// The speed we aim for, as a multiple of OpenSSH's whole-process figure.
constexpr double TargetRatio = 1.5;

// Built once per process through Get, then shared by every TSession and by OpenSshWhole. It holds
// the server, its key and the two folders that both clients read from and write to.
struct TFixture {
    bench::TBenchSshd& Server = bench::TBenchSshd::Get();
    testpeers::TSshdPeer& Sshd = Server.Sshd;
    TKeyHolder& Key = Server.Key;
    std::string Remote = Sshd.Folder() + "/files";
    std::string Local = Sshd.Folder() + "/local";

    // Each mkdir fails if its folder already exists, which throws, so the constructor can only
    // succeed once for a given server folder. The remote folder is handed to the test account so
    // that its server session can create up.bin and up-ssh.bin there.
    TFixture() {
        const passwd* user = ::getpwnam(Sshd.User().Name.c_str());
        if (!user || ::mkdir(Remote.c_str(), 0755) != 0 ||
            ::chown(Remote.c_str(), user->pw_uid, user->pw_gid) != 0 ||
            ::mkdir(Local.c_str(), 0700) != 0)
            throw std::runtime_error("cannot prepare the folders");
        // The fixed seed gives the same bytes on every run. The same data is written at both ends,
        // so a download and an upload move identical content.
        std::mt19937_64 random(1);
        std::string data(FileBytes, '\0');
        for (size_t i = 0; i + 8 <= data.size(); i += 8) {
            const uint64_t v = random();
            std::memcpy(&data[i], &v, 8);
        }
        testpeers::WriteTextFile(Local + "/source.bin", data, 0644);
        testpeers::WriteTextFile(Remote + "/source.bin", data, 0644);
    }
    static TFixture& Get() {
        // A function-local static: it is made on the first call and lives until the process exits.
        static TFixture fixture;
        return fixture;
    }
};

// One SFTP client with its own queue. Its callbacks run only while that queue is pumped, and they
// only set flags that the waiting loops poll. Code and Text are shared by the connect and done
// callbacks, so they hold whichever came last.
struct TSession {
    TQueueDispatcher Queue;
    TSFTPClient Client{Queue.Dispatcher()};
    bool Connected = false, Done = false, Disconnected = false;
    int Code = 0;
    std::string Text;

    TSession() {
        auto& f = TFixture::Get();
        Client.Hostname = "127.0.0.1";
        Client.Port = f.Sshd.Port();
        Client.Login = f.Sshd.User().Name;
        Client.Authentication = 2;
        Client.PrivateKey = f.Key.KeyText();
        // Accepting the host key once means no known_hosts entry is needed and none is kept.
        Client.HostKeyPrompt = [](const THostKeyQuestion&) { return THostKeyAnswer::AcceptOnce; };
        Client.OnConnected = [this](int code, const std::string& text) {
            Connected = true, Code = code, Text = text;
        };
        Client.OnDone = [this](int code, const std::string& text) {
            Done = true, Code = code, Text = text;
        };
        Client.OnDisconnected = [this] { Disconnected = true; };
    }
    void Connect() {
        Client.Connect();
        // A timeout or a nonzero code both throw, so Run is only ever reached on a connected
        // client.
        if (!Queue.PumpUntil([&] { return Connected; }, WaitMs) || Code != 0)
            throw std::runtime_error("connect failed: " + Text);
    }
    void Run(bool download) {
        auto& f = TFixture::Get();
        // Done is cleared before the transfer starts; otherwise a flag left over from an earlier
        // Run would end the wait at once.
        Done = false;
        if (download)
            Client.Download(f.Local + "/down.bin", f.Remote + "/source.bin");
        else
            Client.Upload(f.Local + "/source.bin", f.Remote + "/up.bin");
        if (!Queue.PumpUntil([&] { return Done; }, WaitMs) || Code != 0)
            throw std::runtime_error("transfer failed: " + Text);
    }
    void Disconnect() {
        // A disconnect that never reports back only costs the wait: it does not throw.
        Client.Disconnect();
        Queue.PumpUntil([&] { return Disconnected; }, WaitMs);
    }
};

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Connect, log in, transfer, disconnect: what one `sftp -b` run does.
double OursWhole(bool download) {
    // The clock starts before the session is built, so client setup counts as well, just as
    // process start counts for sftp.
    const auto start = Clock::now();
    TSession session;
    session.Connect();
    session.Run(download);
    session.Disconnect();
    return Seconds(start);
}

double OursTransferOnly(bool download) {
    TSession session;
    session.Connect();
    // The clock starts after login and stops before disconnect, so only the transfer itself is
    // timed.
    const auto start = Clock::now();
    session.Run(download);
    const double took = Seconds(start);
    session.Disconnect();
    return took;
}

double OpenSshWhole(bool download) {
    auto& f = TFixture::Get();
    const std::string batch = f.Sshd.Folder() + "/batch";
    // The one batch file is rewritten on each call; `sftp -b` runs its single get or put line. A
    // nonzero status from the shell throws.
    testpeers::WriteTextFile(
        batch, download ? "get " + f.Remote + "/source.bin " + f.Local + "/down-ssh.bin\n"
                        : "put " + f.Local + "/source.bin " + f.Remote + "/up-ssh.bin\n");
    const std::string command = "sftp -q " + f.Server.OpenSshOptions() + " -b '" + batch + "' -P " +
                                std::to_string(f.Sshd.Port()) + " " + f.Server.UserAtHost() +
                                " >/dev/null";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) throw std::runtime_error("sftp failed");
    return Seconds(start);
}

// Filled by Measure while the benchmarks run, and read by PrintRatio only after all of them have
// finished.
std::map<std::string, double> Figures; // MB/s by benchmark name

// Each iteration's rate is the file size over that iteration's seconds, and the figure is the mean
// of those rates. For example, runs at 100 and 300 MB/s report 200, although the total bytes over
// the total time would give 150. SetIterationTime hands the measured time to the manual-time
// report.
template <typename F> void Measure(benchmark::State& state, const std::string& name, F seconds) {
    double sum = 0;
    for (auto _ : state) {
        const double took = seconds();
        sum += double(FileBytes) / MB / took;
        state.SetIterationTime(took);
    }
    const double mbps = sum / double(state.iterations());
    state.counters["MB/s"] = mbps;
    Figures[name] = mbps;
}

void SftpDownload(benchmark::State& s) {
    Measure(s, "ours download", [] { return OursWhole(true); });
}
void SftpUpload(benchmark::State& s) {
    Measure(s, "ours upload", [] { return OursWhole(false); });
}
void SftpDownloadTransferOnly(benchmark::State& s) {
    Measure(s, "ours download transfer", [] { return OursTransferOnly(true); });
}
void SftpUploadTransferOnly(benchmark::State& s) {
    Measure(s, "ours upload transfer", [] { return OursTransferOnly(false); });
}
void OpenSshSftpGet(benchmark::State& s) {
    Measure(s, "openssh get", [] { return OpenSshWhole(true); });
}
void OpenSshSftpPut(benchmark::State& s) {
    Measure(s, "openssh put", [] { return OpenSshWhole(false); });
}

// Each benchmark runs a fixed five iterations, and ours alternates with OpenSSH's in registration
// order.
BENCHMARK(SftpDownload)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenSshSftpGet)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(SftpUpload)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenSshSftpPut)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(SftpDownloadTransferOnly)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(SftpUploadTransferOnly)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void PrintRatio(const char* what, const std::string& ours, const std::string& reference) {
    // When a benchmark was filtered out, its figure is missing and the line is skipped.
    if (!Figures.count(ours) || !Figures.count(reference)) return;
    const double ratio = Figures[ours] / Figures[reference];
    std::printf("%s: ours %.0f MB/s, OpenSSH sftp %.0f MB/s, ratio %.2f (target %.1f): %s\n", what,
                Figures[ours], Figures[reference], ratio, TargetRatio,
                ratio >= TargetRatio ? "met" : "MISSED");
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TFixture::Get(); // the server and the 64 MiB file, outside every timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Only the whole-process figures are held to the target; the transfer-only figures appear
    // solely in the benchmark table.
    PrintRatio("download", "ours download", "openssh get");
    PrintRatio("upload", "ours upload", "openssh put");
    return 0;
}
