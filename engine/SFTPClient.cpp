// The client's worker: one thread that runs the queued commands in order and,
// while idle and connected, watches the socket so that a server that drops
// the connection is reported at once.
#include "engine/SFTPClient.h"

#include "engine/EngineErrors.h"
#include "engine/SFTPTransfer.h"
#include "engine/SshLogin.h"

#include <atomic>
#include <deque>
#include <libssh/sftp.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace korvane {

namespace {

// Valid TCP port bounds for InvalidSettings; port 0 is refused before any connection is tried.
constexpr int MinPort = 1;
constexpr int MaxPort = 65535;

// Download and Upload share the Transfer handler; Run leaves its loop on Stop before calling
// Execute, so Execute's Stop case never does anything.
enum class TCommandKind { Connect, Download, Upload, Stamp, Job, Disconnect, Stop };

struct TCommand {
    TCommandKind Kind = TCommandKind::Stop;
    // Post overwrites this with the counter's value at queue time, and Stale compares it with the
    // current value. Example: the counter is 3 when a Download is posted; a Disconnect raises it
    // to 4; when the Download is taken, 3 != 4, so it ends as cancelled.
    uint64_t Serial = 0; // Disconnect requests made before it was queued
    TSshLoginParams Login;
    std::string Local, Remote;
    std::function<void(TSFTPClient::TRemoteStamp)> StampDone;
    TSFTPClient::TSessionJob Job;
};

TCommand Command(TCommandKind kind) {
    TCommand command;
    command.Kind = kind;
    return command;
}

} // namespace

// The owner's thread posts commands, raises DisconnectSerial and may abort a login in progress.
// Only the worker thread runs commands and touches Sftp. Events return to the owner only through
// Dispatch, and only while the owner cell still points at a live client.
class TSFTPClient::TWorker {
public:
    // owner points at the client while it lives; only the owner's thread reads it.
    TWorker(TDispatcher dispatcher, std::shared_ptr<TSFTPClient*> owner)
        : Dispatch(std::move(dispatcher)), Owner(std::move(owner)),
          WakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        // Started in the body, after every member is built, so Run never sees an unbuilt queue or
        // lock.
        Thread = std::thread([this] { Run(); });
    }

    // Stop must have joined the thread before this runs: destroying a std::thread that is still
    // joinable terminates the program.
    ~TWorker() {
        if (WakeFd >= 0) ::close(WakeFd);
    }

    void Post(TCommand command) {
        command.Serial = DisconnectSerial.load();
        {
            std::lock_guard lock(QueueLock);
            Queue.push_back(std::move(command));
        }
        Wake();
    }

    void RequestDisconnect() {
        // Raised first, so a Connect already queued, or one that is opening a login, finds itself
        // stale.
        ++DisconnectSerial;
        // Only a connect is cut short; a transfer stops cleanly at its next reply.
        if (State == StateConnecting) AbortLogin();
        Post(Command(TCommandKind::Disconnect));
    }

    void Stop() {
        Stopping = true;
        ++DisconnectSerial;
        // While connecting, the login is aborted so Stop does not wait out the connect. When
        // connected, a running transfer instead sees its Cancelled check turn true.
        if (State != StateConnected) AbortLogin();
        // Stopping makes every command still queued ahead of Stop stale, so the queue drains
        // quickly before the join returns.
        Post(Command(TCommandKind::Stop));
        Thread.join();
    }

    const TDispatcher& Dispatcher() const { return Dispatch; }

    std::atomic<int> State{StateDisconnected};
    mutable std::mutex StampLock;
    TRemoteStamp LastStamp;

private:
    template <class F> void Notify(F event) {
        // The lambda holds its own copy of the owner cell, so it is still valid after the client
        // is gone. The event is simply dropped once the destructor has cleared the cell.
        Dispatch([owner = Owner, event = std::move(event)] {
            if (TSFTPClient* client = *owner) event(*client);
        });
    }

    void NotifyConnected(int code, const std::string& text) {
        Notify([code, text](TSFTPClient& c) {
            if (c.OnConnected) c.OnConnected(code, text);
        });
    }
    void NotifyDone(int code, const std::string& text) {
        Notify([code, text](TSFTPClient& c) {
            if (c.OnDone) c.OnDone(code, text);
        });
    }
    void NotifyDisconnected() {
        Notify([](TSFTPClient& c) {
            if (c.OnDisconnected) c.OnDisconnected();
        });
    }

    void Wake() {
        // Adds to the eventfd counter, so several wakes before the worker reads collapse into one
        // wakeup.
        const uint64_t one = 1;
        (void)!::write(WakeFd, &one, sizeof one);
    }

    void AbortLogin() {
        std::lock_guard lock(LoginLock);
        if (Login) Login->Abort();
    }

    bool Stale(const TCommand& command) const {
        return command.Serial != DisconnectSerial.load() || Stopping;
    }

    bool Take(TCommand& command) {
        std::lock_guard lock(QueueLock);
        if (Queue.empty()) return false;
        command = std::move(Queue.front());
        Queue.pop_front();
        return true;
    }

    // Stop breaks out before Execute, and CloseSession then ends any session without sending
    // OnDisconnected.
    void Run() {
        for (;;) {
            TCommand command;
            if (!Take(command)) {
                WaitForWork();
                continue;
            }
            if (command.Kind == TCommandKind::Stop) break;
            Execute(command);
        }
        CloseSession();
    }

    // Sleeps until a command is queued or, when connected, the socket stirs.
    void WaitForWork() {
        // poll ignores an entry whose fd is negative, so while disconnected only the wake
        // descriptor is watched, with no timeout.
        pollfd fds[2] = {{WakeFd, POLLIN, 0}, {-1, POLLIN, 0}};
        if (Sftp) fds[1].fd = Login->Socket();
        // On an error or a signal it returns, and Run tries Take again.
        if (::poll(fds, 2, -1) <= 0) return;
        // One read resets the eventfd counter to zero, which empties every pending wake.
        if (fds[0].revents) {
            uint64_t count;
            (void)!::read(WakeFd, &count, sizeof count);
        }
        if (Sftp && fds[1].revents) {
            // Nothing is asked of the server while idle: what arrives is its end.
            const int polled = ssh_channel_poll(Sftp->channel, 0);
            if (polled == SSH_ERROR || polled == SSH_EOF || !ssh_is_connected(Login->Session()) ||
                ssh_channel_is_closed(Sftp->channel))
                DropSession();
        }
    }

    void Execute(TCommand& command) {
        switch (command.Kind) {
        case TCommandKind::Connect:
            return Connect(command);
        case TCommandKind::Download:
        case TCommandKind::Upload:
            return Transfer(command);
        case TCommandKind::Stamp:
            return QueryStamp(command);
        case TCommandKind::Job:
            return RunJob(command);
        case TCommandKind::Disconnect:
            // With no session and no login, a Disconnect reports nothing. An aborted connect
            // reports through Connect itself.
            if (Sftp || Login) DropSession();
            return;
        case TCommandKind::Stop:
            return;
        }
    }

    void Connect(TCommand& command) {
        if (Sftp || Login) DropSession(); // a connect while connected starts afresh
        // Checked after the old session is dropped, so that session is ended even when this
        // Connect is cancelled.
        if (Stale(command)) {
            // A Disconnect came after this Connect: it ends without a connection.
            State = StateDisconnected;
            NotifyDisconnected();
            return;
        }
        const std::string invalid = InvalidSettings(command.Login);
        if (!invalid.empty()) {
            State = StateDisconnected;
            NotifyConnected(ErrorInvalidArgument, invalid);
            return;
        }
        State = StateConnecting;
        {
            std::lock_guard lock(LoginLock);
            Login = std::make_shared<TSshLogin>();
            // Checked again under LoginLock. A RequestDisconnect that arrived after the first
            // check found no Login to abort, so the abort is done here instead.
            if (Stale(command)) Login->Abort();
        }
        // Blocks this thread until the login succeeds, fails or is aborted.
        bool opened = Login->Open(command.Login);
        int code = Login->ErrorCode();
        std::string text = Login->ErrorText();
        if (opened) {
            Sftp = Login->OpenSftp();
            if (!Sftp) {
                opened = false;
                code = Login->ErrorCode();
                text = Login->ErrorText();
            } else if (sftp_init(Sftp) != SSH_OK) {
                opened = false;
                code = ErrorProtocol;
                text = std::string("The server offers no SFTP service: ") +
                       ssh_get_error(Login->Session());
                sftp_free(Sftp);
                Sftp = nullptr;
            }
        }
        // A Disconnect during a successful open still wins: the fresh session is closed, and only
        // OnDisconnected is reported.
        if (opened && !Stale(command)) {
            State = StateConnected;
            NotifyConnected(0, "");
            return;
        }
        CloseSession();
        State = StateDisconnected;
        if (Stale(command))
            NotifyDisconnected();
        else
            NotifyConnected(code, text);
    }

    // Returns an empty string when the settings are usable. Example: Method 2 with no key text
    // gives the private key message, and Port 70000 gives "Invalid port 70000.".
    static std::string InvalidSettings(const TSshLoginParams& login) {
        if (login.Method != 1 && login.Method != 2 && login.Method != 3)
            return "Unknown authentication kind " + std::to_string(login.Method) + ".";
        if (login.Port < MinPort || login.Port > MaxPort)
            return "Invalid port " + std::to_string(login.Port) + ".";
        if (login.Method == 2 && login.PrivateKeyText.empty())
            return "No private key was given for public key authentication.";
        return {};
    }

    void Transfer(TCommand& command) {
        // A stale transfer still produces its one OnDone, with ErrorCancelled.
        if (Stale(command)) return NotifyDone(ErrorCancelled, "The transfer was cancelled.");
        if (!Sftp) return NotifyDone(ErrorNotConnected, "Not connected.");
        State = StateBusy;
        TTransferCallbacks callbacks;
        callbacks.Progress = [this](uint64_t position, uint64_t total) {
            Notify([position, total](TSFTPClient& c) {
                if (c.OnProgress) c.OnProgress(position, total);
            });
        };
        const uint64_t serial = command.Serial;
        // Uses the same test as Stale, so a Disconnect or Stop that arrives mid-transfer stops it
        // at its next reply.
        callbacks.Cancelled = [this, serial] {
            return serial != DisconnectSerial.load() || Stopping;
        };
        TTransferResult result;
        if (command.Kind == TCommandKind::Download) {
            TRemoteStamp stamp;
            result = DownloadFile(Sftp, command.Remote, command.Local, callbacks, stamp);
            if (result.Code == 0) {
                // The stamp is stored only on success, under StampLock, because LastDownloadStamp
                // reads it from the owner's thread.
                std::lock_guard lock(StampLock);
                LastStamp = stamp;
            }
        } else {
            result = UploadFile(Sftp, command.Local, command.Remote, callbacks);
        }
        State = StateConnected;
        // Reported before DropSession, so the owner sees OnDone before OnDisconnected.
        NotifyDone(result.Code, result.Text);
        if (result.Lost) DropSession();
    }

    void QueryStamp(TCommand& command) {
        TRemoteStamp stamp;
        if (Sftp && !Stale(command)) {
            stamp = RemoteStamp(Sftp, command.Remote);
            // An invalid stamp on a live connection is only a refusal for this file; the session
            // is dropped only when the SSH connection itself is gone.
            if (!stamp.Valid && !ssh_is_connected(Login->Session())) DropSession();
        }
        // done is called even with no session, with an invalid stamp; it is skipped only when the
        // client has been destroyed.
        Notify([done = std::move(command.StampDone), stamp](TSFTPClient&) {
            if (done) done(stamp);
        });
    }

    void RunJob(TCommand& command) {
        const uint64_t serial = command.Serial;
        const std::function<bool()> stopping = [this, serial] {
            return serial != DisconnectSerial.load() || Stopping;
        };
        if (!Sftp || Stale(command)) {
            // The job always runs, even without a session, so its own completion path is never
            // skipped.
            command.Job(nullptr, stopping);
            return;
        }
        State = StateBusy;
        const bool kept = command.Job(Sftp, stopping);
        State = StateConnected;
        if (!kept) DropSession();
    }

    // Ends the session (by request, or because the server is gone) and says so.
    void DropSession() {
        CloseSession();
        State = StateDisconnected;
        NotifyDisconnected();
    }

    void CloseSession() {
        // The SFTP session is freed before its login is closed.
        if (Sftp) {
            sftp_free(Sftp);
            Sftp = nullptr;
        }
        std::shared_ptr<TSshLogin> login;
        {
            std::lock_guard lock(LoginLock);
            // Login is taken out under the lock, so AbortLogin from the owner can no longer reach
            // a login that is being closed; Close itself runs outside the lock.
            login = std::move(Login);
        }
        if (login) login->Close();
    }

    TDispatcher Dispatch;
    std::shared_ptr<TSFTPClient*> Owner;
    int WakeFd;
    std::thread Thread;
    std::mutex QueueLock;
    std::deque<TCommand> Queue;
    // Raised by every Disconnect and by Stop; commands compare their stamped Serial against it.
    std::atomic<uint64_t> DisconnectSerial{0};
    std::atomic<bool> Stopping{false};
    std::mutex LoginLock;             // guards Login against AbortLogin from the owner
    std::shared_ptr<TSshLogin> Login; // set and cleared by the worker only
    sftp_session Sftp = nullptr;      // worker only
};

// OwnerCell is declared before Worker, so it is built first and the worker receives a live copy of
// it.
TSFTPClient::TSFTPClient(TDispatcher dispatcher)
    : OwnerCell(std::make_shared<TSFTPClient*>(this)),
      Worker(std::make_shared<TWorker>(std::move(dispatcher), OwnerCell)) {}

TSFTPClient::~TSFTPClient() {
    *OwnerCell = nullptr; // events still queued for the owner are dropped
    Worker->Stop();
}

void TSFTPClient::Connect() {
    TCommand command = Command(TCommandKind::Connect);
    TSshLoginParams& login = command.Login;
    login.Host = Hostname;
    login.Port = Port;
    login.Login = Login;
    login.Password = Password;
    login.Method = Authentication;
    login.PrivateKeyText = PrivateKey;
    login.IdentityFile = IdentityFile;
    login.KnownHostsFile = KnownHostsFile;
    login.Proxy = Proxy;
    login.Ciphers = Ciphers;
    login.TimeoutSeconds = ConnectTimeoutSeconds;
    // The editor holds the connection idle for long spells: let TCP notice a vanished server.
    login.KeepAlive = true;
    login.Dispatcher = Worker->Dispatcher();
    // The prompts are wrapped so that a question asked after the client is destroyed gets a
    // refusal instead of calling into a dead owner.
    if (HostKeyPrompt) {
        // Asked on the owner's thread; a client destroyed meanwhile refuses.
        login.HostKeyPrompt = [owner = OwnerCell,
                               prompt = HostKeyPrompt](const THostKeyQuestion& question) {
            return *owner ? prompt(question) : THostKeyAnswer::Refuse;
        };
    }
    login.Jumps = Jumps;
    login.SshConfigFiles = SshConfigFiles;
    if (SecretPrompt)
        login.SecretPrompt = [owner = OwnerCell,
                              prompt = SecretPrompt](const TSecretQuestion& question) {
            return *owner ? prompt(question) : std::nullopt;
        };
    // Set at once so State() reports the connect right away, and a Disconnect made before the
    // worker takes the command still aborts its login.
    Worker->State = StateConnecting;
    Worker->Post(std::move(command));
}

int TSFTPClient::State() const {
    return Worker->State;
}

void TSFTPClient::Download(const std::string& localPath, const std::string& remotePath) {
    TCommand command = Command(TCommandKind::Download);
    command.Local = localPath;
    command.Remote = remotePath;
    Worker->Post(std::move(command));
}

void TSFTPClient::Upload(const std::string& localPath, const std::string& remotePath) {
    TCommand command = Command(TCommandKind::Upload);
    command.Local = localPath;
    command.Remote = remotePath;
    Worker->Post(std::move(command));
}

void TSFTPClient::Run(TSessionJob job) {
    TCommand command = Command(TCommandKind::Job);
    command.Job = std::move(job);
    Worker->Post(std::move(command));
}

TSFTPClient::TRemoteStamp TSFTPClient::LastDownloadStamp() const {
    // Locked because the worker writes LastStamp after each successful download.
    std::lock_guard lock(Worker->StampLock);
    return Worker->LastStamp;
}

void TSFTPClient::QueryStamp(const std::string& remotePath,
                             std::function<void(TRemoteStamp)> done) {
    TCommand command = Command(TCommandKind::Stamp);
    command.Remote = remotePath;
    command.StampDone = std::move(done);
    Worker->Post(std::move(command));
}

void TSFTPClient::Disconnect() {
    Worker->RequestDisconnect();
}

} // namespace korvane
