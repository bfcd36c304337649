#include "korvane/SnippetRunnerEditor.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace korvane {
namespace {

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

} // namespace

pid_t StartEditorProcess(const std::string& program, const TEditorStart& start) {
    // Everything the children use is prepared before fork: between fork and
    // exec only async-signal-safe calls are allowed in a threaded program.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : start.Arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int input[2], report[2];
    if (::pipe2(input, O_CLOEXEC) != 0) return -1;
    if (::pipe2(report, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        return -1;
    }
    const pid_t middle = ::fork();
    if (middle == 0) {
        // The middle process ends at once, so the editor is adopted by init.
        const pid_t editor = ::fork();
        if (editor == 0) {
            ::setsid();
            ::dup2(input[0], STDIN_FILENO);           // dup2 clears close-on-exec on the copy
            ::close_range(STDERR_FILENO + 1, ~0U, 0); // none of Korvane's sockets or files
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        [[maybe_unused]] auto n = ::write(report[1], &editor, sizeof editor);
        ::_exit(0);
    }
    ::close(input[0]);
    ::close(report[1]);
    pid_t editor = -1;
    if (middle > 0) {
        while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
        }
        if (::read(report[0], &editor, sizeof editor) != sizeof editor) editor = -1;
    }
    ::close(report[0]);
    if (editor > 0) {
        // A writer whose reader is gone must not end Korvane.
        struct sigaction ignore {
        }, previous{};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &previous);
        WriteAll(input[1], start.StandardInput);
        ::sigaction(SIGPIPE, &previous, nullptr);
    }
    ::close(input[1]);
    return editor;
}

} // namespace korvane
