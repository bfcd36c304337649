/*
 * Starts and stops the daemons the tests talk to, finds free loopback ports, and reads the test
 * account and process states. Start forks a child with stdin from /dev/null and output appended to
 * a log, and WaitUntilListening polls both the child and its port until the port accepts. Stop
 * notes the process's descendants before signalling anything, then moves from SIGTERM and SIGHUP
 * to SIGKILL within one shared deadline. ProcessGone and ParentOf both read /proc/PID/stat from
 * the last ')' onward.
 */
#include "tests/peers/PeerProcess.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace korvane::testpeers {
namespace {

// Daemons here start in well under a second; a loaded CI machine gets slack.
constexpr auto StartLimit = std::chrono::seconds(20);
// Stop measures one deadline from its start: the wait on the main process and the waits on every
// descendant all share it, so the descendants get only what the main process left over.
constexpr auto StopGrace = std::chrono::seconds(3);

} // namespace

// The state letter sits two characters past the last ')', after a space; searching from the end
// keeps a command name that itself holds ')' or spaces from shifting the fields. A missing file or
// a cut-off line counts as gone.
bool ProcessGone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return true;
    char state = line[close + 2];
    return state == 'Z' || state == 'X'; // kill -0 succeeds on a zombie
}

namespace {

// Reads the state letter and then the parent pid from the text after ") "; -1 when the process
// ended between the /proc scan and this read, which matches no pid in a search.
pid_t ParentOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return -1;
    auto close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(line.substr(close + 2));
    char state;
    pid_t parent = -1;
    rest >> state >> parent;
    return parent;
}

} // namespace

TTestUser TTestUser::Load() {
    const char* source = std::getenv("KORVANE_SOURCE_DIR");
    if (!source || !*source) source = KORVANE_DEFAULT_SOURCE_DIR; // the tree this was built from
    std::ifstream env(std::string(source) + "/scripts/test-user.env");
    if (!env) throw std::runtime_error("scripts/test-user.env is missing");
    TTestUser user;
    std::string line;
    while (std::getline(env, line)) {
        auto eq = line.find('=');
        // Skips blank lines, '#' lines and lines without '='; the value is taken as it stands, and
        // a key given twice keeps its last value.
        if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "KORVANE_TEST_USER") user.Name = value;
        if (key == "KORVANE_TEST_PASSWORD") user.Password = value;
    }
    // A name in the file is not enough: the account must also exist on this machine.
    if (user.Name.empty() || !::getpwnam(user.Name.c_str()))
        throw std::runtime_error("test account missing: run scripts/install-deps as root");
    return user;
}

// Binding to port 0 lets the kernel pick a free port, read back with getsockname; the socket is
// closed before returning, so another process may take the port before the caller binds it.
int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("no free port");
    }
    ::close(fd);
    return ntohs(addr.sin_port);
}

bool CanConnect(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

void WriteTextFile(const std::string& path, const std::string& text, mode_t mode) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) throw std::runtime_error("cannot write " + path);
    }
    ::chmod(path.c_str(), mode);
}

std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Breadth-first: found grows while it is walked, so the children of each newly found pid are
// searched too; the index loop is needed because push_back would invalidate an iterator. The root
// is dropped at the end.
std::vector<pid_t> Descendants(pid_t root) {
    std::vector<pid_t> found{root};
    std::vector<pid_t> all;
    if (DIR* proc = ::opendir("/proc")) {
        while (dirent* entry = ::readdir(proc)) {
            pid_t pid = std::atoi(entry->d_name);
            if (pid > 0) all.push_back(pid);
        }
        ::closedir(proc);
    }
    for (size_t i = 0; i < found.size(); ++i)
        for (pid_t pid : all)
            if (ParentOf(pid) == found[i]) found.push_back(pid);
    found.erase(found.begin());
    return found;
}

TPeerProcess::~TPeerProcess() {
    Stop();
}

// Stop comes first so a second Start never leaves the earlier daemon running.
void TPeerProcess::Start(const std::vector<std::string>& argv, const std::string& logFile) {
    Stop();
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM); // a crashed test leaves no daemon behind
        int in = ::open("/dev/null", O_RDONLY);
        // The log is appended to, so repeated starts on the same log keep every attempt's output.
        int out = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (in >= 0) ::dup2(in, 0);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    // ProcessId is set only in the parent; a child whose execv fails exits with 127, which Running
    // then reports as ended.
    ProcessId = pid;
}

// Reaps the child once it has exited and clears ProcessId, so a later Stop does nothing.
bool TPeerProcess::Running() {
    if (ProcessId <= 0) return false;
    int status;
    if (::waitpid(ProcessId, &status, WNOHANG) == ProcessId) {
        ProcessId = -1;
        return false;
    }
    return true;
}

// Running is checked before each connect so a daemon that died at startup returns false at once
// instead of after StartLimit.
bool TPeerProcess::WaitUntilListening(int port) {
    auto deadline = std::chrono::steady_clock::now() + StartLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!Running()) return false;
        if (CanConnect(port)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void TPeerProcess::Stop() {
    if (ProcessId <= 0) return;
    std::vector<pid_t> others = Descendants(ProcessId);
    ::kill(ProcessId, SIGTERM);
    for (pid_t pid : others) {
        ::kill(pid, SIGTERM);
        ::kill(pid, SIGHUP); // an interactive shell ignores SIGTERM
    }
    // Each wait loop sleeps 5 ms between checks of the shared deadline.
    auto deadline = std::chrono::steady_clock::now() + StopGrace;
    int status;
    while (::waitpid(ProcessId, &status, WNOHANG) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // After the child is reaped its /proc entry is gone, so this is true; otherwise it is killed
    // and waited for without a limit.
    if (!ProcessGone(ProcessId)) {
        ::kill(ProcessId, SIGKILL);
        ::waitpid(ProcessId, &status, 0);
    }
    // Descendants are not this process's children and cannot be waited for, so /proc is polled
    // until each is gone or the deadline passes, then any left is killed.
    for (pid_t pid : others) {
        while (!ProcessGone(pid) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!ProcessGone(pid)) ::kill(pid, SIGKILL);
    }
    ProcessId = -1;
}

} // namespace korvane::testpeers
