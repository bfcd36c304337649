#include "engine/PtyTransport.h"

#include "engine/EngineErrors.h"
#include "engine/ShellLaunch.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace korvane {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t ReadChunk = 64 * 1024; // one read; the engine bounds the total
// When the shell has ended, its last output may still be on its way through the
// terminal, and a job left in the background may hold the terminal open for good:
// output is read on until it has been quiet this long, but no longer than the cap.
constexpr int DrainQuietMs = 50;
constexpr int DrainMaxMs = 1000;
// A hung-up shell still there after this long is killed with its process group.
// The tab's owner waits for it, so it is short.
constexpr int HangupGraceMs = 200;
// Without close_range (kernels before 5.9) the child closes descriptors one by one up to this.
constexpr rlim_t MaxFdFallback = 65536;

// Everything the child needs, prepared before the fork.
struct TChildPlan {
    int Slave = -1;
    const char* Folder;
    const char* Shell;
    char* const* Argv;
    char* const* Envp;
    int MaxFd;
    sigset_t EmptyMask;
    const char* Failure;
    size_t FailureLength;
};

// The child of a threaded process: only async-signal-safe calls until exec.
[[noreturn]] void StartShell(const TChildPlan& plan) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s)
        ::sigaction(s, &byDefault, nullptr); // EINVAL for some: fine
    ::sigprocmask(SIG_SETMASK, &plan.EmptyMask, nullptr);
    ::setsid();
    ::ioctl(plan.Slave, TIOCSCTTY, 0);
    ::dup2(plan.Slave, 0);
    ::dup2(plan.Slave, 1);
    ::dup2(plan.Slave, 2);
    // Other tabs' terminals, SSH sockets, the engine's own descriptors: none reach the shell.
    if (::close_range(3, ~0U, 0) != 0)
        for (int fd = 3; fd < plan.MaxFd; ++fd)
            ::close(fd);
    if (::chdir(plan.Folder) != 0) (void)!::chdir("/");
    ::execve(plan.Shell, plan.Argv, plan.Envp);
    (void)!::write(2, plan.Failure, plan.FailureLength);
    ::_exit(127);
}

std::vector<char*> PointersTo(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const std::string& text : texts)
        pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

int FdLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return static_cast<int>(MaxFdFallback);
    return static_cast<int>(std::min(limit.rlim_cur, MaxFdFallback));
}

} // namespace

bool TPtyTransport::Fail(const std::string& what, int error) {
    ErrorCode = ErrorProtocol;
    ErrorText = what + ": " + std::strerror(error);
    Close();
    return false;
}

bool TPtyTransport::Open(const TTransportSettings& settings) {
    const TShellLaunch launch = PrepareShellLaunch(settings.TerminalType, environ);
    const std::vector<char*> argv = PointersTo(launch.Arguments);
    const std::vector<char*> envp = PointersTo(launch.Environment);
    const std::string failure = "Cannot start " + launch.Shell + ".\r\n";
    TChildPlan plan{-1,          launch.Folder.c_str(), launch.Shell.c_str(),
                    argv.data(), envp.data(),           FdLimit(),
                    {},          failure.c_str(),       failure.size()};
    sigemptyset(&plan.EmptyMask);

    Master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (Master < 0) return Fail("Cannot open a pseudo-terminal", errno);
    char name[128];
    if (::grantpt(Master) != 0 || ::unlockpt(Master) != 0 ||
        ::ptsname_r(Master, name, sizeof name) != 0)
        return Fail("Cannot open a pseudo-terminal", errno);
    // Above 2, so that the child's dup2 always makes a copy without close-on-exec.
    const int opened = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    plan.Slave = opened < 0 ? -1 : ::fcntl(opened, F_DUPFD_CLOEXEC, 3);
    if (opened >= 0) ::close(opened);
    if (plan.Slave < 0) return Fail("Cannot open a pseudo-terminal", errno);
    // The terminal decodes UTF-8: line editing erases whole characters.
    termios modes{};
    if (::tcgetattr(plan.Slave, &modes) == 0) {
        modes.c_iflag |= IUTF8;
        ::tcsetattr(plan.Slave, TCSANOW, &modes);
    }
    Resize(settings.Rows, settings.Columns);
    ::fcntl(Master, F_SETFL, ::fcntl(Master, F_GETFL) | O_NONBLOCK);
    Events = ::epoll_create1(EPOLL_CLOEXEC);
    DrainTimer = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (Events < 0 || DrainTimer < 0) {
        const int error = errno;
        ::close(plan.Slave);
        return Fail("Cannot watch the shell", error);
    }

    const pid_t pid = ::fork();
    if (pid == 0) StartShell(plan);
    const int forkError = errno;
    ::close(plan.Slave); // only the shell holds it now: its end closes when the shell is done
    if (pid < 0) return Fail("Cannot start a shell", forkError);
    Child = pid;
    // glibc 2.36's <sys/pidfd.h> lacks C linkage for C++: the system call itself.
    PidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (PidFd < 0) return Fail("Cannot watch the shell", errno);
    for (int fd : {Master, PidFd, DrainTimer}) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        if (::epoll_ctl(Events, EPOLL_CTL_ADD, fd, &event) != 0)
            return Fail("Cannot watch the shell", errno);
    }
    return true;
}

// Typed bytes the terminal cannot take now wait for room; the worker's poll wakes
// for it, so the shell's output is never left unread meanwhile.
void TPtyTransport::Flush() {
    while (OutgoingHead < Outgoing.size()) {
        const ssize_t n =
            ::write(Master, Outgoing.data() + OutgoingHead, Outgoing.size() - OutgoingHead);
        if (n > 0) {
            OutgoingHead += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        OutgoingHead = Outgoing.size(); // the terminal is gone: reading tells the end
    }
    if (OutgoingHead == Outgoing.size()) {
        Outgoing.clear();
        OutgoingHead = 0;
    }
    WatchWritable(!Outgoing.empty());
}

void TPtyTransport::WatchWritable(bool want) {
    if (want == WritableWatched) return;
    epoll_event event{};
    event.events = want ? EPOLLIN | EPOLLOUT : EPOLLIN;
    event.data.fd = Master;
    ::epoll_ctl(Events, EPOLL_CTL_MOD, Master, &event);
    WritableWatched = want;
}

bool TPtyTransport::ShellExited(int waitMs) {
    pollfd fd{PidFd, POLLIN, 0};
    int n;
    while ((n = ::poll(&fd, 1, waitMs)) < 0 && errno == EINTR) {
    }
    return n > 0;
}

void TPtyTransport::Reap(bool wait) {
    if (Child <= 0 || Reaped) return;
    pid_t n;
    while ((n = ::waitpid(Child, nullptr, wait ? 0 : WNOHANG)) < 0 && errno == EINTR) {
    }
    Reaped = n == Child || (n < 0 && errno == ECHILD);
}

void TPtyTransport::NoteExit() {
    ShellGone = true;
    Reap(false);
    ::epoll_ctl(Events, EPOLL_CTL_DEL, PidFd, nullptr); // stays readable from now on
    DrainDeadline = Clock::now() + std::chrono::milliseconds(DrainMaxMs);
    ArmDrainTimer();
}

void TPtyTransport::ArmDrainTimer() {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(DrainDeadline - Clock::now());
    const long ms = std::clamp<long>(left.count(), 1, DrainQuietMs);
    itimerspec when{};
    when.it_value.tv_sec = ms / 1000;
    when.it_value.tv_nsec = (ms % 1000) * 1000000L;
    ::timerfd_settime(DrainTimer, 0, &when, nullptr);
}

bool TPtyTransport::DrainTimerFired() {
    uint64_t expirations = 0;
    return ::read(DrainTimer, &expirations, sizeof expirations) == sizeof expirations;
}

bool TPtyTransport::Ended() {
    ErrorCode = Aborted ? ErrorCancelled : ErrorNone;
    ErrorText.clear();
    return false;
}

bool TPtyTransport::Read(std::string& out, size_t max) {
    Flush();
    // Looked at before reading: whatever the shell wrote is then already on its way.
    if (!ShellGone && ShellExited(0)) NoteExit();
    if (ShellGone && Clock::now() >= DrainDeadline) return Ended();
    char buffer[ReadChunk];
    size_t got = 0;
    while (got < max && !OutputEnded) {
        const ssize_t n = ::read(Master, buffer, std::min(sizeof buffer, max - got));
        if (n > 0) {
            out.append(buffer, static_cast<size_t>(n));
            got += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        OutputEnded = true; // EIO: nothing holds the other end of the terminal any more
    }
    if (got > 0) {
        if (ShellGone) ArmDrainTimer(); // not quiet yet
        return true;                    // hand over the last bytes first
    }
    if (OutputEnded || (ShellGone && DrainTimerFired())) return Ended();
    return true;
}

bool TPtyTransport::Write(std::string_view bytes) {
    Outgoing.append(bytes);
    Flush();
    return true; // a terminal gone shows as the end of its output
}

void TPtyTransport::Resize(int rows, int columns) {
    if (Master < 0) return;
    winsize size{};
    size.ws_row = static_cast<unsigned short>(std::clamp(rows, 0, 0xFFFF));
    size.ws_col = static_cast<unsigned short>(std::clamp(columns, 0, 0xFFFF));
    ::ioctl(Master, TIOCSWINSZ, &size); // the foreground job gets SIGWINCH
}

void TPtyTransport::Close() {
    // Closing the master hangs up the terminal: the shell gets SIGHUP from the kernel.
    if (Master >= 0) ::close(Master);
    Master = -1;
    if (Child > 0 && !Reaped) {
        if (!ShellExited(0)) {
            ::kill(-Child, SIGHUP); // the shell leads its own group; jobs under "sh -c" too
            if (!ShellExited(HangupGraceMs)) ::kill(-Child, SIGKILL);
        }
        Reap(true); // our own child only: other children of the program are not ours to reap
    }
    for (int* fd : {&PidFd, &DrainTimer, &Events}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    Child = -1;
    Reaped = ShellGone = OutputEnded = WritableWatched = false;
    Outgoing.clear();
    OutgoingHead = 0;
}

} // namespace korvane
