// Building blocks of the test peers: a temporary folder, a free loopback port,
// a daemon started by argument vector and stopped by pid with all its
// descendants, and the test account of scripts/test-user.env.
#pragma once

#include "tests/support/TempFolder.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace korvane::testpeers {

// A temporary folder that the servers' unprivileged processes (sshd's session, login)
// can read.
class TPeerFolder : public test::TTempFolder {
public:
    TPeerFolder() : TTempFolder("korvane-peer", 0755) {}
};

// The local account the servers log in to, read from KORVANE_SOURCE_DIR.
struct TTestUser {
    std::string Name;
    std::string Password;
    static TTestUser Load(); // throws std::runtime_error when the file or account is missing
};

// A loopback port that was free a moment ago (the caller retries on a race).
int FreePort();

// True once a TCP connection to 127.0.0.1:port succeeds.
bool CanConnect(int port);

void WriteTextFile(const std::string& path, const std::string& text, mode_t mode = 0600);
std::string ReadTextFile(const std::string& path);

// One daemon process: stdin from /dev/null, stdout and stderr to a log file.
class TPeerProcess {
public:
    TPeerProcess() = default;
    ~TPeerProcess(); // Stop()
    TPeerProcess(const TPeerProcess&) = delete;
    TPeerProcess& operator=(const TPeerProcess&) = delete;

    void Start(const std::vector<std::string>& argv, const std::string& logFile);
    // Waits until 127.0.0.1:port accepts or the process ends; false when it ended.
    bool WaitUntilListening(int port);
    bool Running();
    // SIGTERM to the process and every descendant (noted first: sshd's session
    // processes call setsid and outlive the listener), SIGKILL for stragglers.
    void Stop();
    pid_t Pid() const { return ProcessId; }

private:
    pid_t ProcessId = -1;
};

// Descendants of pid found in /proc (children first seen, then theirs).
std::vector<pid_t> Descendants(pid_t pid);

// True when pid has ended (no such process, or a zombie: kill -0 succeeds on one).
bool ProcessGone(pid_t pid);

} // namespace korvane::testpeers
