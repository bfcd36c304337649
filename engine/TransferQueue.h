// The file transfers of one login: run one after another on an SFTP session of
// their own, opened on first use with the login the terminal used, so that the
// terminal never waits for them. Every change reaches the owner through its
// dispatcher; a name in the way is put to the owner while the worker waits.
#pragma once

#include "engine/Dispatcher.h"
#include "engine/SshLogin.h"
#include "engine/TransferJob.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace korvane {

class TSFTPClient;
class TTransferJournal;

enum class TTransferState { Queued, Running, Done, Failed, Cancelled };

struct TTransferStatus {
    int Id = 0;
    TTransferRequest Request;
    TTransferState State = TTransferState::Queued;
    TJobProgress Progress;
    int Code = 0;     // how it ended
    std::string Text; // what failed, a line each
    int Failed = 0, Skipped = 0;

    bool Finished() const {
        return State != TTransferState::Queued && State != TTransferState::Running;
    }
};

class TTransferQueue {
public:
    // login: host, port, proxy, credentials and host-key answer of the session to open;
    // its Dispatcher is replaced by dispatcher.
    TTransferQueue(TDispatcher dispatcher, const TSshLoginParams& login);
    // Local copies (a local shell tab): no session, a worker thread per transfer.
    explicit TTransferQueue(TDispatcher dispatcher);
    ~TTransferQueue(); // cancels what runs; reports nothing more
    TTransferQueue(const TTransferQueue&) = delete;
    TTransferQueue& operator=(const TTransferQueue&) = delete;

    // Queues a transfer and returns its id; OnChanged follows for every step.
    int Add(TTransferRequest request);
    // A queued transfer ends at once, a running one at its next reply.
    void Cancel(int id);
    // nullptr for an unknown id.
    const TTransferStatus* Find(int id) const;
    const std::deque<TTransferStatus>& Transfers() const { return Jobs; }
    bool Busy() const;
    // Forgets the transfers that have ended.
    void ClearFinished();

    // Where the transfers' temporaries are noted while they exist; the first session
    // also removes what a killed transfer left on this server. May stay empty.
    std::shared_ptr<TTransferJournal> Journal;

    std::function<void(const TTransferStatus&)> OnChanged;
    // Without it every conflict answers Cancel.
    std::function<TConflictChoice(const TConflictQuestion&)> OnConflict;

private:
    void StartNext();
    void Connected(int code, const std::string& text);
    void Finished(int id, const TJobOutcome& outcome);
    void Changed(TTransferStatus& status);
    TTransferStatus* Lookup(int id);

    std::shared_ptr<TTransferQueue*> OwnerCell; // cleared on destruction
    TDispatcher Dispatch;
    std::unique_ptr<TSFTPClient> Client; // nullptr for local copies
    std::string Host;                    // "login@host:port", as the journal names servers
    std::shared_ptr<std::atomic<bool>> LeftoversRemoved = std::make_shared<std::atomic<bool>>();
    std::thread LocalWorker;
    std::deque<TTransferStatus> Jobs;
    int NextId = 1;
    int RunningId = 0;
    std::shared_ptr<std::atomic<bool>> RunningCancel;
};

} // namespace korvane
