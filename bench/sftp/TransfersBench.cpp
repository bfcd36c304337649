// The File View's transfers through TTransferQueue beside OpenSSH's `sftp -b`
// on the same files in the same run, both measured whole (start, key exchange,
// login, transfer): a 256 MiB file down and up, and a folder of 10,000 files of
// 1 KiB down (`get -r`); and one such file alone, for what a connection costs.
// The target is twice OpenSSH's speed for each, taken as the ratio of the
// medians over rounds that alternate the two; the CPU time of both ends, which
// the shared machine's load moves far less, is shown beside.
// The files live in memory (/dev/shm where it exists): with several runs of
// 256 MiB the disk's write-back otherwise sets both speeds alike.
// Needs KORVANE_SOURCE_DIR (the test account) and root, like the peer tests.
#include "bench/support/BenchSshd.h"
#include "engine/TransferQueue.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <pwd.h>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace korvane;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr size_t LargeBytes = 256u << 20;
constexpr int SmallFiles = 10000;
constexpr size_t SmallBytes = 1024;
constexpr double TargetRatio = 2.0;
using bench::MB;
using bench::WaitMs;

// A folder in memory that the server's session (the test account) may enter.
std::string MemoryFolder() {
    std::string pattern =
        std::string(fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp") + "/korvane-bench-XXXXXX";
    if (!::mkdtemp(pattern.data()) || ::chmod(pattern.c_str(), 0755) != 0)
        throw std::runtime_error("cannot make " + pattern);
    return pattern;
}

struct TFixture {
    bench::TBenchSshd& Server = bench::TBenchSshd::Get();
    testpeers::TSshdPeer& Sshd = Server.Sshd;
    std::string Data = MemoryFolder();
    std::string Remote = Data + "/remote";
    std::string Local = Data + "/local";
    uid_t Uid = 0;
    gid_t Gid = 0;

    TFixture() {
        const passwd* user = ::getpwnam(Sshd.User().Name.c_str());
        if (!user) throw std::runtime_error("no test account");
        Uid = user->pw_uid;
        Gid = user->pw_gid;
        fs::create_directories(Remote + "/small");
        fs::create_directories(Local);
        std::mt19937_64 random(1);
        std::string data(LargeBytes, '\0');
        for (size_t i = 0; i + 8 <= data.size(); i += 8) {
            const uint64_t v = random();
            std::memcpy(&data[i], &v, 8);
        }
        testpeers::WriteTextFile(Local + "/large.bin", data, 0644);
        testpeers::WriteTextFile(Remote + "/large.bin", data, 0644);
        for (int i = 0; i < SmallFiles; ++i)
            testpeers::WriteTextFile(Remote + "/small/f" + std::to_string(i),
                                     data.substr(size_t(i) * SmallBytes, SmallBytes), 0644);
        for (const auto& e : fs::recursive_directory_iterator(Remote))
            if (::chown(e.path().c_str(), Uid, Gid) != 0) throw std::runtime_error("chown");
        if (::chown(Remote.c_str(), Uid, Gid) != 0) throw std::runtime_error("chown");
    }
    ~TFixture() {
        std::error_code ignored;
        fs::remove_all(Data, ignored);
    }
    static TFixture& Get() {
        static TFixture fixture;
        return fixture;
    }
    // An empty target folder, made outside every timing.
    std::string FreshLocal(const std::string& name) {
        const std::string path = Local + "/" + name;
        fs::remove_all(path);
        fs::create_directories(path);
        return path;
    }
    std::string FreshRemote(const std::string& name) {
        const std::string path = Remote + "/" + name;
        fs::remove_all(path);
        fs::create_directories(path);
        if (::chown(path.c_str(), Uid, Gid) != 0) throw std::runtime_error("chown");
        return path;
    }
};

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Log in, transfer, log out: what one `sftp -b` run does.
double Ours(TTransferRequest request) {
    auto& f = TFixture::Get();
    TSshLoginParams login;
    login.Host = "127.0.0.1";
    login.Port = f.Sshd.Port();
    login.Login = f.Sshd.User().Name;
    login.Method = 2;
    login.PrivateKeyText = f.Server.Key.KeyText();
    login.HostKeyPrompt = [](const THostKeyQuestion&) { return THostKeyAnswer::AcceptOnce; };
    const auto start = Clock::now();
    {
        TQueueDispatcher dispatcher;
        TTransferQueue queue(dispatcher.Dispatcher(), login);
        const int id = queue.Add(std::move(request));
        if (!dispatcher.PumpUntil([&] { return queue.Find(id)->Finished(); }, WaitMs) ||
            queue.Find(id)->State != TTransferState::Done)
            throw std::runtime_error("transfer failed: " + queue.Find(id)->Text);
    }
    return Seconds(start);
}

TTransferRequest Request(TTransferDirection direction, std::string from, std::string name,
                         std::string to) {
    TTransferRequest r;
    r.Direction = direction;
    r.SourceFolder = std::move(from);
    r.Names = {std::move(name)};
    r.TargetFolder = std::move(to);
    return r;
}

// options: extra sftp options, e.g. the cipher ours prefers (for information).
double OpenSsh(const std::string& command, const std::string& options = {}) {
    auto& f = TFixture::Get();
    const std::string batch = f.Data + "/batch";
    testpeers::WriteTextFile(batch, command + "\n");
    const std::string line = "sftp -q " + f.Server.OpenSshOptions() + options + " -b '" + batch +
                             "' -P " + std::to_string(f.Sshd.Port()) + " " + f.Server.UserAtHost() +
                             " >/dev/null";
    const auto start = Clock::now();
    if (std::system(line.c_str()) != 0) throw std::runtime_error("sftp failed: " + command);
    return Seconds(start);
}

// MB/s of every round by name, in the order measured.
std::map<std::string, std::vector<double>> Figures;
// CPU seconds of both ends of every round by name: the work done, which the
// machine's load changes far less than the time.
std::map<std::string, std::vector<double>> CpuFigures;

double TicksSeconds(unsigned long long ticks) {
    return double(ticks) / double(::sysconf(_SC_CLK_TCK));
}

// Ended children other than the server's listener, reaped; the server's
// session processes that outlive their parent come here (see main).
void ReapEnded(pid_t listener) {
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0 ||
            info.si_pid == listener)
            return;
        ::waitpid(info.si_pid, nullptr, 0);
    }
}

// CPU time of this process and of its ended children (sftp, ssh, the server's
// session processes), and of those the listener reaped, counted once every
// process of the last transfer has ended.
double CpuOfBothEnds() {
    auto& f = TFixture::Get();
    const pid_t listener = f.Sshd.Pid();
    for (int i = 0; i < 1000; ++i) {
        ReapEnded(listener);
        if (testpeers::Descendants(::getpid()) == std::vector<pid_t>{listener}) break;
        ::usleep(5000);
    }
    rusage self{}, children{};
    ::getrusage(RUSAGE_SELF, &self);
    ::getrusage(RUSAGE_CHILDREN, &children);
    auto seconds = [](timeval t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    double total = seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) +
                   seconds(children.ru_stime);
    std::ifstream stat("/proc/" + std::to_string(f.Sshd.Pid()) + "/stat");
    std::string line;
    std::getline(stat, line);
    // Fields after the command's closing parenthesis; cutime and cstime are the 14th and 15th.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long cutime = 0, cstime = 0;
    for (int i = 1; i <= 15 && fields >> field; ++i) {
        if (i == 14) cutime = std::stoull(field);
        if (i == 15) cstime = std::stoull(field);
    }
    return total + TicksSeconds(cutime + cstime);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Each round runs ours and every reference once, so that the machine's load,
// which drifts over seconds here, weighs on all of them alike; every other
// round in the reverse order, so that neither always follows the other.
// Medians over the rounds keep one disturbed run from setting the figure.
void MeasurePair(benchmark::State& state, double bytes,
                 const std::vector<std::pair<std::string, std::function<double()>>>& runs) {
    bool reversed = false;
    for (auto _ : state) {
        double ours = 0;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const std::size_t at = reversed ? runs.size() - 1 - i : i;
            const double cpu = CpuOfBothEnds();
            const double took = runs[at].second();
            CpuFigures[runs[at].first].push_back(CpuOfBothEnds() - cpu);
            Figures[runs[at].first].push_back(bytes / MB / took);
            if (at == 0) ours = took;
        }
        reversed = !reversed;
        state.SetIterationTime(ours);
    }
    for (const auto& [name, run] : runs)
        state.counters[name] = Median(Figures[name]);
}

// OpenSSH also with the cipher our transfer session asks for first: how much of the
// gain is the cipher's. Shown, not checked.
constexpr const char* AesGcm = " -c aes128-gcm@openssh.com";

void LargeDownload(benchmark::State& s) {
    auto& f = TFixture::Get();
    MeasurePair(
        s, LargeBytes,
        {{"ours get",
          [&] {
              const std::string to = f.FreshLocal("down");
              return Ours(Request(TTransferDirection::Download, f.Remote, "large.bin", to));
          }},
         {"sftp get",
          [&] { return OpenSsh("get " + f.Remote + "/large.bin " + f.FreshLocal("down-ssh")); }},
         {"sftp get aes-gcm", [&] {
              return OpenSsh("get " + f.Remote + "/large.bin " + f.FreshLocal("down-ssh"), AesGcm);
          }}});
}

void LargeUpload(benchmark::State& s) {
    auto& f = TFixture::Get();
    MeasurePair(
        s, LargeBytes,
        {{"ours put",
          [&] {
              const std::string to = f.FreshRemote("up");
              return Ours(Request(TTransferDirection::Upload, f.Local, "large.bin", to));
          }},
         {"sftp put",
          [&] { return OpenSsh("put " + f.Local + "/large.bin " + f.FreshRemote("up-ssh")); }},
         {"sftp put aes-gcm", [&] {
              return OpenSsh("put " + f.Local + "/large.bin " + f.FreshRemote("up-ssh"), AesGcm);
          }}});
}

void SmallFilesDownload(benchmark::State& s) {
    auto& f = TFixture::Get();
    MeasurePair(s, SmallFiles * SmallBytes,
                {{"ours get -r",
                  [&] {
                      const std::string to = f.FreshLocal("small-down");
                      return Ours(Request(TTransferDirection::Download, f.Remote, "small", to));
                  }},
                 {"sftp get -r", [&] {
                      return OpenSsh("get -r " + f.Remote + "/small " +
                                     f.FreshLocal("small-down-ssh"));
                  }}});
}

// One small file: what a connection costs before any data moves (login, SFTP start).
void OneSmallFile(benchmark::State& s) {
    auto& f = TFixture::Get();
    MeasurePair(
        s, SmallBytes,
        {{"ours one file",
          [&] {
              const std::string to = f.FreshLocal("one");
              return Ours(Request(TTransferDirection::Download, f.Remote + "/small", "f0", to));
          }},
         {"sftp one file",
          [&] { return OpenSsh("get " + f.Remote + "/small/f0 " + f.FreshLocal("one-ssh")); }}});
}

BENCHMARK(OneSmallFile)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(LargeDownload)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(LargeUpload)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(SmallFilesDownload)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

std::string Spread(const std::vector<double>& v) {
    char text[64];
    std::snprintf(text, sizeof text, "median %.1f, %.1f-%.1f MB/s", Median(v),
                  *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
    return text;
}

// Reports the ratio of the medians against the target, and each round's ratio;
// a figure below the target is news, not a failure.
void Report(const char* what, const std::string& ours, const std::string& reference) {
    if (!Figures.count(ours) || !Figures.count(reference)) return;
    const auto& a = Figures[ours];
    const auto& b = Figures[reference];
    const double ratio = Median(a) / Median(b);
    std::printf("%s: ours %s; OpenSSH sftp %s; ratio of medians %.2f (target %.1f): %s\n", what,
                Spread(a).c_str(), Spread(b).c_str(), ratio, TargetRatio,
                ratio >= TargetRatio ? "met" : "below target");
    std::printf("  ratio by round:");
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        std::printf(" %.2f", a[i] / b[i]);
    std::printf("\n  CPU time of both ends: ours median %.2f s, OpenSSH sftp median %.2f s\n",
                Median(CpuFigures[ours]), Median(CpuFigures[reference]));
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The server's session process outlives its parent; as our orphan rather than
    // init's its CPU time reaches ours when it is reaped.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    TFixture::Get(); // the server and the files, outside every timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Report("256 MiB download", "ours get", "sftp get");
    Report("256 MiB upload", "ours put", "sftp put");
    Report("10,000 x 1 KiB download", "ours get -r", "sftp get -r");
    if (Figures.count("ours one file") && Figures.count("sftp one file"))
        std::printf("for information, one 1 KiB file, login to logout: ours median %.1f ms, "
                    "OpenSSH sftp median %.1f ms\n",
                    SmallBytes / MB / Median(Figures["ours one file"]) * 1000,
                    SmallBytes / MB / Median(Figures["sftp one file"]) * 1000);
    for (const char* name : {"sftp get aes-gcm", "sftp put aes-gcm"})
        if (Figures.count(name))
            std::printf("for information, %s: %s\n", name, Spread(Figures[name]).c_str());
    return 0;
}
