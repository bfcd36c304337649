/*
 * Runs a tab's transfers one at a time. Jobs waits in Jobs until StartNext hands the first Queued
 * one to the SFTP client's worker, or to a local thread when there is no client. The job posts
 * progress, conflict questions and its end back through the dispatcher. Finished records each
 * outcome and starts the next job, so the queue drains itself. Posted events find the queue
 * through OwnerCell, which the destructor clears, so events that arrive later are dropped.
 * RunningId and RunningCancel describe the single running job.
 */
#include "engine/TransferQueue.h"

#include "config/StaleTemporaries.h"
#include "engine/EngineErrors.h"
#include "engine/SFTPClient.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace korvane {

namespace {

// How often a worker waiting for a conflict answer looks whether it should stop.
constexpr auto AnswerPoll = std::chrono::milliseconds(100);
constexpr const char* TransferCiphers =
    "aes128-gcm@openssh.com,aes256-gcm@openssh.com,chacha20-poly1305@openssh.com,aes128-ctr,"
    "aes256-ctr";

// Carries one conflict answer from the dispatcher's thread to the waiting worker; Choice stays
// empty until the answer is given.
struct TAnswer {
    std::mutex Lock;
    std::condition_variable Given;
    std::optional<TConflictChoice> Choice;
};

// Temporaries a killed transfer left on this server (as a journal of a gone
// process names them): each removed when it is still a file of its temporary name.
void RemoveRemoteLeftovers(sftp_session sftp, const TTransferJournal& journal,
                           const std::string& host) {
    for (const std::string& path : TakeRemoteTemporaries(journal.Folder(), host)) {
        sftp_attributes a = sftp_lstat(sftp, path.c_str());
        // A folder or link now at that path is left in place.
        const bool file = a && a->type == SSH_FILEXFER_TYPE_REGULAR;
        sftp_attributes_free(a);
        if (file) sftp_unlink(sftp, path.c_str());
    }
}

} // namespace

// Host, as "login@host:port", names this server in the temporaries journal.
TTransferQueue::TTransferQueue(TDispatcher dispatcher, const TSshLoginParams& login)
    : OwnerCell(std::make_shared<TTransferQueue*>(this)), Dispatch(std::move(dispatcher)),
      Client(std::make_unique<TSFTPClient>(Dispatch)),
      Host(login.Login + "@" + login.Host + ":" + std::to_string(login.Port)) {
    Client->Hostname = login.Host;
    Client->Port = login.Port;
    Client->Login = login.Login;
    Client->Password = login.Password;
    Client->Authentication = login.Method;
    Client->PrivateKey = login.PrivateKeyText;
    Client->KnownHostsFile = login.KnownHostsFile;
    Client->HostKeyPrompt = login.HostKeyPrompt;
    Client->IdentityFile = login.IdentityFile;
    Client->Proxy = login.Proxy;
    Client->Jumps = login.Jumps; // the tab's hops, as its own session took them
    Client->SshConfigFiles = login.SshConfigFiles;
    Client->ConnectTimeoutSeconds = login.TimeoutSeconds;
    // Bulk data: AES-GCM first, for the processors' AES instructions; others stay as fallbacks.
    Client->Ciphers = login.Ciphers.empty() ? std::string(TransferCiphers) : login.Ciphers;
    // The client belongs to the queue and is reset in the destructor, so capturing this is bounded
    // by the queue's life.
    Client->OnConnected = [this](int code, const std::string& text) { Connected(code, text); };
}

// No Client: every job is a local copy on LocalWorker.
TTransferQueue::TTransferQueue(TDispatcher dispatcher)
    : OwnerCell(std::make_shared<TTransferQueue*>(this)), Dispatch(std::move(dispatcher)) {}

TTransferQueue::~TTransferQueue() {
    *OwnerCell = nullptr;
    // Sets the running job's cancel flag, so a job that is still going stops.
    if (RunningCancel) *RunningCancel = true;
    Client.reset(); // stops the worker; a waiting job sees it stop
    if (LocalWorker.joinable()) LocalWorker.join();
}

TTransferStatus* TTransferQueue::Lookup(int id) {
    for (TTransferStatus& status : Jobs)
        if (status.Id == id) return &status;
    return nullptr;
}

const TTransferStatus* TTransferQueue::Find(int id) const {
    // Shares Lookup's linear search; the result is read-only.
    return const_cast<TTransferQueue*>(this)->Lookup(id);
}

bool TTransferQueue::Busy() const {
    return std::any_of(Jobs.begin(), Jobs.end(),
                       [](const TTransferStatus& s) { return !s.Finished(); });
}

void TTransferQueue::ClearFinished() {
    Jobs.erase(std::remove_if(Jobs.begin(), Jobs.end(),
                              [](const TTransferStatus& s) { return s.Finished(); }),
               Jobs.end());
}

void TTransferQueue::Changed(TTransferStatus& status) {
    if (OnChanged) OnChanged(status);
}

// Ids come from NextId and are not reused; the owner hears of the queued job before StartNext may
// change its state.
int TTransferQueue::Add(TTransferRequest request) {
    TTransferStatus status;
    status.Id = NextId++;
    status.Request = std::move(request);
    Jobs.push_back(std::move(status));
    const int id = Jobs.back().Id;
    Changed(Jobs.back());
    StartNext();
    return id;
}

void TTransferQueue::Cancel(int id) {
    TTransferStatus* status = Lookup(id);
    if (!status || status->Finished()) return;
    if (id == RunningId) {
        *RunningCancel = true;
        return;
    }
    // A queued job is marked at once, and StartNext then passes over it because it is no longer
    // Queued.
    status->State = TTransferState::Cancelled;
    status->Code = ErrorCancelled;
    status->Text = "The transfer was cancelled.";
    Changed(*status);
}

void TTransferQueue::StartNext() {
    // Only one job runs at a time.
    if (RunningId != 0) return;
    const auto next = std::find_if(Jobs.begin(), Jobs.end(), [](const TTransferStatus& s) {
        return s.State == TTransferState::Queued;
    });
    if (next == Jobs.end()) return;
    if (Client && Client->State() == TSFTPClient::StateDisconnected) Client->Connect();
    next->State = TTransferState::Running;
    RunningId = next->Id;
    RunningCancel = std::make_shared<std::atomic<bool>>(false);
    Changed(*next);

    const int id = next->Id;
    const bool local = !Client;
    // Everything is captured by value, because the job may outlive the queue; owner is looked up
    // again on each dispatch.
    auto job = [id, local, request = next->Request, cancel = RunningCancel, owner = OwnerCell,
                dispatch = Dispatch, journal = Journal, host = Host, leftovers = LeftoversRemoved](
                   sftp_session sftp, const std::function<bool()>& stopping) {
        auto post = [&](std::function<void(TTransferQueue&)> event) {
            dispatch([owner, event = std::move(event)] {
                if (TTransferQueue* queue = *owner) event(*queue);
            });
        };
        // Reached when the worker gives a remote job no session.
        if (!sftp && !local) {
            TJobOutcome outcome;
            outcome.Code = ErrorNotConnected;
            outcome.Text = "Not connected.";
            post([id, outcome](TTransferQueue& q) { q.Finished(id, outcome); });
            return true;
        }
        // exchange makes the leftover cleanup run once for each shared flag, whichever job comes
        // first.
        if (sftp && journal && !leftovers->exchange(true))
            RemoveRemoteLeftovers(sftp, *journal, host);
        TJobHooks hooks;
        // The hooks capture locals by reference; they are used only inside this call.
        hooks.Cancelled = [&] { return *cancel || stopping(); };
        if (journal)
            hooks.Temporaries = [&](const std::vector<std::string>& paths, bool remote, bool made) {
                std::vector<TTransferTemporary> noted;
                for (const std::string& path : paths)
                    noted.push_back({remote, remote ? host : std::string(), path});
                journal->Note(noted, made);
            };
        hooks.Progress = [&](const TJobProgress& progress) {
            post([id, progress](TTransferQueue& q) {
                if (TTransferStatus* s = q.Lookup(id); s && !s->Finished()) {
                    s->Progress = progress;
                    q.Changed(*s);
                }
            });
        };
        hooks.Ask = [&](const TConflictQuestion& question) {
            auto answer = std::make_shared<TAnswer>();
            post([answer, question](TTransferQueue& q) {
                // A copy: the owner may drop the queue while the question is open.
                const auto ask = q.OnConflict;
                const TConflictChoice choice = ask ? ask(question) : TConflictChoice{};
                std::lock_guard lock(answer->Lock);
                answer->Choice = choice;
                answer->Given.notify_all();
            });
            std::unique_lock lock(answer->Lock);
            // Waits in AnswerPoll slices, so a cancel or stop ends the wait; the default choice
            // returned then is Cancel.
            while (!answer->Choice) {
                if (hooks.Cancelled()) return TConflictChoice{};
                answer->Given.wait_for(lock, AnswerPoll);
            }
            return *answer->Choice;
        };
        const TJobOutcome outcome =
            local ? RunLocalCopyJob(request, hooks) : RunTransferJob(sftp, request, hooks);
        // What a lost session left behind goes with the next session.
        if (outcome.Lost) leftovers->store(false);
        post([id, outcome](TTransferQueue& q) { q.Finished(id, outcome); });
        return !outcome.Lost;
    };
    if (!local) {
        Client->Run(std::move(job));
        return;
    }
    // The previous copy has posted its end: its thread is returning.
    if (LocalWorker.joinable()) LocalWorker.join();
    // A local copy gets no session and a stop check that is always false, so it stops only through
    // RunningCancel.
    LocalWorker = std::thread([job = std::move(job)] { job(nullptr, [] { return false; }); });
}

void TTransferQueue::Connected(int code, const std::string& text) {
    // On a failed login every unfinished job, queued ones included, fails with the login's code
    // and text, and the running slot is cleared.
    if (code == 0) return;
    // The login failed: every transfer waiting for it fails the same way.
    for (TTransferStatus& status : Jobs) {
        if (status.Finished()) continue;
        status.State = TTransferState::Failed;
        status.Code = code;
        status.Text = text;
        Changed(status);
    }
    RunningId = 0;
    RunningCancel.reset();
}

void TTransferQueue::Finished(int id, const TJobOutcome& outcome) {
    // Cleared only for the running job, so a late end from an older job cannot free the slot.
    if (id == RunningId) {
        RunningId = 0;
        RunningCancel.reset();
    }
    TTransferStatus* status = Lookup(id);
    // A status already finished, for example by a failed login, keeps its state.
    if (status && !status->Finished()) {
        status->State = outcome.Code == ErrorCancelled ? TTransferState::Cancelled
                        : outcome.Code != 0            ? TTransferState::Failed
                                                       : TTransferState::Done;
        status->Code = outcome.Code;
        status->Text = outcome.Text;
        status->Failed = outcome.Failed;
        status->Skipped = outcome.Skipped;
        Changed(*status);
    }
    StartNext();
}

} // namespace korvane
