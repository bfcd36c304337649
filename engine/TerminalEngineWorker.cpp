// The worker thread of a terminal engine: connect, then one loop that writes
// what the owner queued, reads what the server sent and waits on both.
#include "engine/PtyTransport.h"
#include "engine/SshTransport.h"
#include "engine/TelnetTransport.h"
#include "engine/TerminalEngineShared.h"

#include <algorithm>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace korvane {
namespace {

using TOwner = std::shared_ptr<TTerminalEngine::TOwnerSide>;
using TConn = std::shared_ptr<TTerminalEngine::TConnection>;
using Clock = std::chrono::steady_clock;

// libssh may hold decrypted bytes that the socket no longer shows; look again this often.
constexpr int SshRecheckMs = 200;
// Bytes read in one pass before they go to the owner: a flood is handed over
// in pieces, so the owner parses while this thread reads and decrypts on.
constexpr size_t MaxReadPerPass = 64 * 1024;
// The forwards' status is copied for the owner this often at most, unless they changed.
constexpr auto ForwardStatusEvery = std::chrono::milliseconds(250);

template <typename F> void CallSafely(F&& f) {
    try {
        f();
    } catch (...) {
        // A failing handler must not end the engine.
    }
}

// One data notification at a time is queued. With OnBytes it carries every waiting byte;
// otherwise it reports what waits when it runs, and queues the next one while the owner
// keeps taking bytes.
void PostDataNotification(TOwner owner, TConn conn) {
    auto generation = conn->Generation;
    conn->Dispatcher([owner, conn, generation] {
        if (!owner->Alive || owner->Generation != generation) return;
        if (owner->Sink.OnBytes) {
            std::string bytes;
            {
                std::lock_guard lock(conn->Lock);
                conn->NotifyPosted = false; // bytes that come after these post anew
                bytes = conn->TakeLocked(std::string::npos);
                conn->Lent += bytes.size();
            }
            if (!bytes.empty()) CallSafely([&] { owner->Sink.OnBytes(std::move(bytes)); });
            return;
        }
        size_t waiting;
        uint64_t takenBefore;
        {
            std::lock_guard lock(conn->Lock);
            conn->NotifyPosted = false;
            waiting = conn->WaitingLocked();
            takenBefore = conn->Taken;
        }
        if (waiting == 0 || !owner->Sink.OnDataReceived) return;
        CallSafely([&] { owner->Sink.OnDataReceived(waiting); });
        {
            std::lock_guard lock(conn->Lock);
            if (conn->WaitingLocked() == 0 || conn->NotifyPosted || conn->Taken == takenBefore)
                return;
            conn->NotifyPosted = true;
        }
        PostDataNotification(owner, conn);
    });
}

class TWorker {
public:
    TWorker(TOwner owner, TConn connection)
        : Owner(std::move(owner)), Conn(std::move(connection)) {}
    void Run(const TTransportSettings& settings, int protocol);

private:
    void Post(std::function<void(TTerminalEngine::TOwnerSide&)> action);
    void PostState(int state);
    void PostData();
    void PassNotice();
    void Deliver(std::string_view bytes);
    void StartRun(std::unique_ptr<TCommandRun> run);
    void CheckRun();
    void FinishRun(int code, const std::string& text, bool releaseOutput);
    void PublishForwards(bool now);
    bool Loop();

    TOwner Owner;
    TConn Conn;
    std::unique_ptr<TEngineTransport> Transport;
    std::unique_ptr<TCommandRun> ActiveRun;
    bool IsSsh = false;
    std::chrono::seconds KeepAliveEvery{0};
    Clock::time_point LastTraffic;
    Clock::time_point LastPublished;
};

// Every notification goes through here: dropped when the engine is gone or
// has started another connection since.
void TWorker::Post(std::function<void(TTerminalEngine::TOwnerSide&)> action) {
    Conn->Dispatcher([owner = Owner, generation = Conn->Generation, action = std::move(action)] {
        if (!owner->Alive || owner->Generation != generation) return;
        action(*owner);
    });
}

void TWorker::PostState(int state) {
    Post([state](TTerminalEngine::TOwnerSide& owner) {
        owner.State = state;
        if (owner.Sink.OnStateChanged) CallSafely([&] { owner.Sink.OnStateChanged(state); });
    });
}

void TWorker::PostData() {
    PostDataNotification(Owner, Conn);
}

// A notice that changed while connected (a port forward that failed) reaches the
// status as a state change.
void TWorker::PassNotice() {
    if (!Transport->NoticeChanged) return;
    Transport->NoticeChanged = false;
    Post([notice = Transport->Notice](TTerminalEngine::TOwnerSide& owner) {
        owner.Notice = notice;
        if (owner.State == StateConnected && owner.Sink.OnStateChanged)
            CallSafely([&] { owner.Sink.OnStateChanged(StateConnected); });
    });
}

void TWorker::Deliver(std::string_view bytes) {
    if (bytes.empty()) return;
    bool post = false;
    {
        std::lock_guard lock(Conn->Lock);
        if (Conn->Received.empty()) {
            // Bytes go into the buffer the owner gave back after a flood, if any; a full
            // read (a flood) gets one sized at once for all that may wait, as growing it by
            // doubling copies it and faults in fresh pages each time.
            Conn->Received.swap(Conn->Spare);
            if (bytes.size() >= MaxReadPerPass) Conn->Received.reserve(MaxWaitingBytes);
            Conn->Received.assign(bytes);
        } else
            Conn->Received.append(bytes);
        Conn->Peak = std::max(Conn->Peak, Conn->WaitingLocked());
        if (!Conn->NotifyPosted) {
            Conn->NotifyPosted = true;
            post = true;
        }
    }
    if (post) PostData();
}

void TWorker::StartRun(std::unique_ptr<TCommandRun> run) {
    ActiveRun = std::move(run);
    ActiveRun->Deadline = Clock::now() + std::chrono::seconds(std::max(1, ActiveRun->WaitSeconds));
}

// The prompt is looked for in the last line, and only after a line feed: the
// Enter that ends the command is always echoed as one, while a prompt that the
// shell redraws before (after a resize, say) must not end the run at once.
void TWorker::CheckRun() {
    const std::string& out = ActiveRun->Plain.Text();
    size_t lastBreak = out.rfind('\n');
    if (lastBreak == std::string::npos) return;
    if (ActiveRun->Matcher.MatchesLine(std::string_view(out).substr(lastBreak + 1)))
        FinishRun(ErrorNone, {}, false);
}

void TWorker::FinishRun(int code, const std::string& text, bool releaseOutput) {
    TCommandResult result{code, text, {}};
    if (releaseOutput)
        Deliver(ActiveRun->Output); // a late answer belongs to the terminal
    else
        result.Output = ActiveRun->Plain.Text();
    Post([completion = std::move(ActiveRun->Completion),
          result = std::move(result)](TTerminalEngine::TOwnerSide& owner) {
        owner.RunActive = false;
        if (completion) CallSafely([&] { completion(result); });
    });
    ActiveRun.reset();
}

void TWorker::PublishForwards(bool now) {
    const auto time = Clock::now();
    if (!now && time - LastPublished < ForwardStatusEvery) return;
    LastPublished = time;
    std::vector<TForwardStatus> status = Transport->ForwardStatus();
    std::lock_guard lock(Conn->Lock);
    Conn->Forwards.swap(status);
}

// Returns false when the connection ended; Transport's error says why.
bool TWorker::Loop() {
    std::string chunk; // one read's bytes; kept, so that a flood allocates none per read
    for (;;) {
        std::string send;
        std::unique_ptr<TCommandRun> newRun;
        std::vector<TForwardRule> forwardsToAdd;
        std::vector<int> forwardsToClose;
        bool resize, stop;
        int rows, columns;
        // Drained before the requests are taken: a request made after the drain wakes the
        // poll below. Drained after, a key typed meanwhile lost its wake-up and waited
        // unsent for the next key or output.
        uint64_t drained;
        [[maybe_unused]] auto ignored = ::read(Conn->WakeFd, &drained, sizeof drained);
        {
            std::lock_guard lock(Conn->Lock);
            send.swap(Conn->PendingSend);
            resize = Conn->ResizePending;
            Conn->ResizePending = false;
            rows = Conn->Rows;
            columns = Conn->Columns;
            stop = Conn->StopRequested;
            if (!ActiveRun) newRun = std::move(Conn->PendingRun);
            forwardsToAdd.swap(Conn->ForwardsToAdd);
            forwardsToClose.swap(Conn->ForwardsToClose);
        }
        if (stop) return true;
        if (resize) Transport->Resize(rows, columns);
        for (int id : forwardsToClose)
            Transport->CloseForward(id);
        for (const TForwardRule& spec : forwardsToAdd)
            Transport->AddForward(spec);
        PublishForwards(!forwardsToAdd.empty() || !forwardsToClose.empty());
        if (!send.empty() && !Transport->Write(send)) return false;
        if (newRun) {
            StartRun(std::move(newRun));
            if (!Transport->Write(ActiveRun->Command)) return false;
        }
        if (!send.empty() || newRun) LastTraffic = Clock::now();

        size_t room;
        {
            std::lock_guard lock(Conn->Lock);
            room = ActiveRun ? MaxCommandOutput - ActiveRun->Output.size()
                             : MaxWaitingBytes - std::min(MaxWaitingBytes, Conn->HeldLocked());
            Conn->ReadPaused = room == 0 && !ActiveRun;
        }
        if (room > 0) {
            chunk.clear();
            bool open = Transport->Read(chunk, std::min(room, MaxReadPerPass));
            if (ActiveRun) {
                ActiveRun->Output += chunk;
                ActiveRun->Plain.Append(chunk);
                if (!chunk.empty()) CheckRun();
            } else {
                Deliver(chunk);
            }
            if (!open) return false;
            if (!chunk.empty()) {
                LastTraffic = Clock::now();
                continue; // more may be there already
            }
        }
        if (ActiveRun && Clock::now() >= ActiveRun->Deadline) {
            FinishRun(ErrorTimedOut, "Request to the server timed out", true);
            continue;
        }

        if (KeepAliveEvery.count() > 0 && Clock::now() - LastTraffic >= KeepAliveEvery) {
            Transport->KeepAlive();
            LastTraffic = Clock::now();
        }

        if (Transport->Service()) {
            LastTraffic = Clock::now();
            PassNotice();
            continue;
        }
        PassNotice();

        int timeout = IsSsh ? SshRecheckMs : -1; // also wakes for the keep-alive
        if (ActiveRun) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(ActiveRun->Deadline -
                                                                              Clock::now());
            int leftMs = static_cast<int>(std::max<long long>(1, left.count()));
            timeout = timeout < 0 ? leftMs : std::min(timeout, leftMs);
        }
        std::vector<pollfd> fds = {{Conn->WakeFd, POLLIN, 0},
                                   {Transport->Fd(), static_cast<short>(room > 0 ? POLLIN : 0), 0}};
        Transport->AddPollFds(fds);
        ::poll(fds.data(), fds.size(), timeout);
    }
}

void TWorker::Run(const TTransportSettings& settings, int protocol) {
    IsSsh = protocol == ProtocolSSH2 || protocol == ProtocolSSHAuto;
    if (IsSsh)
        Transport = std::make_unique<TSshTransport>();
    else if (protocol == ProtocolLocalShell)
        Transport = std::make_unique<TPtyTransport>();
    else
        Transport = std::make_unique<TTelnetTransport>();
    PostState(StateConnecting);

    TTransportSettings s = settings;
    s.OnAuthenticating = [this] { PostState(StateAuthenticating); };
    bool stopped;
    {
        std::lock_guard lock(Conn->Lock);
        Conn->Transport = Transport.get();
        Conn->Opening = true;
        stopped = Conn->StopRequested;
    }
    bool open = !stopped && Transport->Open(s);
    {
        std::lock_guard lock(Conn->Lock);
        Conn->Opening = false;
        stopped = Conn->StopRequested;
    }
    int code = ErrorNone;
    std::string text;
    if (open && !stopped) {
        if (IsSsh) KeepAliveEvery = std::chrono::seconds(std::max(0, settings.KeepAliveSeconds));
        LastTraffic = Clock::now();
        Post([notice = Transport->Notice](TTerminalEngine::TOwnerSide& owner) {
            owner.Notice = notice;
        });
        PostState(StateConnected);
        Post([](TTerminalEngine::TOwnerSide& owner) {
            if (owner.Sink.OnConnected) CallSafely([&] { owner.Sink.OnConnected(); });
        });
        bool userEnded = Loop();
        if (!userEnded) {
            code = Transport->ErrorCode;
            text = Transport->ErrorText;
        }
    } else if (!open && !stopped) {
        code = Transport->ErrorCode;
        text = Transport->ErrorText;
    }
    if (code == ErrorCancelled) code = ErrorNone, text.clear(); // the owner asked for it
    {
        std::lock_guard lock(Conn->Lock);
        Conn->Transport = nullptr;
        Conn->Forwards.clear();
        if (!ActiveRun) ActiveRun = std::move(Conn->PendingRun);
    }
    Transport->Close();
    if (ActiveRun)
        FinishRun(code ? code : ErrorConnectionLost, "The connection ended before the prompt came.",
                  true);
    Post([code, text](TTerminalEngine::TOwnerSide& owner) {
        owner.LastError = code;
        owner.LastErrorText = text;
        owner.State = StateIdle;
        owner.RunActive = false;
        if (owner.Sink.OnStateChanged) CallSafely([&] { owner.Sink.OnStateChanged(StateIdle); });
        if (owner.Sink.OnDisconnected) CallSafely([&] { owner.Sink.OnDisconnected(); });
    });
}

} // namespace

void RunTerminalWorker(TOwner owner, TConn connection, TTransportSettings settings, int protocol) {
    TWorker worker(std::move(owner), std::move(connection));
    worker.Run(settings, protocol);
}

} // namespace korvane
