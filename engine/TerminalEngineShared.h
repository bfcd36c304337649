// State shared between a terminal engine's owner and its worker thread.
// Closures posted to the owner hold these by shared_ptr, so a notification
// still queued after the engine is gone finds Alive false and does nothing.
#pragma once

#include "engine/EngineTransport.h"
#include "engine/ExpectMatcher.h"
#include "engine/PlainText.h"
#include "engine/TerminalEngine.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace korvane {

// Received bytes waiting for the owner. When this many wait, the worker stops
// reading the socket until the owner catches up (the server is slowed by TCP
// or SSH flow control instead of our memory growing). One owner thread serves
// every tab: twenty flooding tabs hold twenty times this at most.
constexpr size_t MaxWaitingBytes = 1024 * 1024;
// Reading resumes once the owner has brought the waiting bytes below this.
constexpr size_t ResumeWaitingBytes = MaxWaitingBytes / 2;
// A hidden command's output beyond this is not read on; the run then times out.
constexpr size_t MaxCommandOutput = 16 * 1024 * 1024;

// Owner-thread fields (touched only on the owner's thread).
struct TTerminalEngine::TOwnerSide {
    bool Alive = true;
    TTerminalEngineSink Sink;
    int State = StateIdle;
    int LastError = ErrorNone;
    std::string LastErrorText;
    std::string Notice;      // the transport's, while connected
    unsigned Generation = 0; // of the current connection; older notifications are dropped
    bool RunActive = false;
};

struct TCommandRun {
    std::string Command;
    TExpectMatcher Matcher;
    int WaitSeconds = 4;
    TCommandCompletion Completion;
    std::chrono::steady_clock::time_point Deadline;
    std::string Output; // as received, for the terminal after a time-out
    TPlainText Plain;   // what the completion gets and the prompt is looked for in
};

// One connection attempt: its worker's inbox and outbox.
struct TTerminalEngine::TConnection {
    TConnection();
    ~TConnection();
    void Wake(); // interrupts the worker's poll
    size_t WaitingLocked() const { return Received.size() - Head; }
    // Bytes the worker holds back for: waiting, or delivered and not yet given back.
    size_t HeldLocked() const { return WaitingLocked() + Lent; }
    // Takes at most count waiting bytes.
    std::string TakeLocked(size_t count);

    TDispatcher Dispatcher;
    unsigned Generation = 0;
    int WakeFd = -1; // eventfd

    mutable std::mutex Lock; // guards everything below
    std::string Received;    // bytes from Head on wait for Receive()
    std::string Spare;       // a buffer the owner gave back, empty, for the next flood
    size_t Head = 0;
    size_t Lent = 0; // delivered by OnBytes, not yet given back
    size_t Peak = 0;
    uint64_t Taken = 0; // bytes the owner has taken in total
    bool NotifyPosted = false;
    bool ReadPaused = false;
    std::string PendingSend;
    bool ResizePending = false;
    int Rows = 24, Columns = 80;
    std::unique_ptr<TCommandRun> PendingRun;
    std::vector<TForwardRule> ForwardsToAdd;
    std::vector<int> ForwardsToClose;
    std::vector<TForwardStatus> Forwards; // as the worker last published them
    bool StopRequested = false;
    bool Opening = false;                  // the worker is in the blocking Open()
    TEngineTransport* Transport = nullptr; // for Abort() while Opening
};

// The worker thread's body: connects, then moves bytes until the end.
void RunTerminalWorker(std::shared_ptr<TTerminalEngine::TOwnerSide> owner,
                       std::shared_ptr<TTerminalEngine::TConnection> connection,
                       TTransportSettings settings, int protocol);

} // namespace korvane
