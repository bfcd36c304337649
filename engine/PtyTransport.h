// A local shell on a pseudo-terminal: the user's shell as the leader of a session
// of its own, its exit seen through a pidfd. Fd() is an epoll set of the master,
// the pidfd and a drain timer, so the worker's one poll covers all three.
#pragma once

#include "engine/EngineTransport.h"

#include <atomic>
#include <chrono>
#include <sys/types.h>

namespace korvane {

class TPtyTransport : public TEngineTransport {
public:
    ~TPtyTransport() override { Close(); }
    bool Open(const TTransportSettings& settings) override;
    int Fd() const override { return Events; }
    bool Read(std::string& out, size_t max) override;
    bool Write(std::string_view bytes) override;
    void Resize(int rows, int columns) override;
    void Abort() override { Aborted = true; }
    // Hangs up the shell, kills its process group if it lingers, reaps it.
    void Close() override;

private:
    bool Fail(const std::string& what, int error);
    void Flush();
    void WatchWritable(bool want);
    bool ShellExited(int waitMs);
    void NoteExit();
    void ArmDrainTimer();
    bool DrainTimerFired();
    bool Ended();
    void Reap(bool wait);

    int Master = -1;
    int PidFd = -1;
    int DrainTimer = -1; // timerfd
    int Events = -1;     // epoll
    pid_t Child = -1;
    bool Reaped = false;
    bool ShellGone = false;   // the pidfd fired: only the rest of the output is read
    bool OutputEnded = false; // every holder of the terminal has closed it
    std::chrono::steady_clock::time_point DrainDeadline;
    std::string Outgoing; // typed bytes the terminal has no room for yet
    size_t OutgoingHead = 0;
    bool WritableWatched = false;
    std::atomic<bool> Aborted{false};
};

} // namespace korvane
