/*
 * Owner-thread side of a terminal connection. Connect checks its arguments, builds a fresh
 * TConnection and a TTransportSettings, and starts RunTerminalWorker on a worker thread. Owner
 * calls queue input, sizes, commands and forward changes in the shared TConnection under its Lock
 * and wake the worker through its eventfd; Receive takes the worker's bytes from Received,
 * starting at Head. TOwnerSide holds state, errors and the sink behind a shared pointer, so the
 * prompts the worker calls can check Alive after the engine is gone. The previous worker is joined
 * before the next one starts.
 */
#include "engine/TerminalEngine.h"

#include "engine/KeyHolder.h"
#include "engine/TerminalEngineShared.h"

#include <algorithm>
#include <sys/eventfd.h>
#include <unistd.h>

namespace korvane {
namespace {

// Received bytes already taken are dropped from the front of the buffer once
// they are this many and at least half of it (amortised, no per-read copy).
constexpr size_t CompactThreshold = 64 * 1024;

} // namespace

// Each Wake adds 1 to the eventfd counter and makes it readable. EFD_NONBLOCK keeps the write from
// blocking; if eventfd failed, WakeFd is -1 and the write fails unnoticed.
TTerminalEngine::TConnection::TConnection() : WakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TTerminalEngine::TConnection::~TConnection() {
    if (WakeFd >= 0) ::close(WakeFd);
}

void TTerminalEngine::TConnection::Wake() {
    uint64_t one = 1;
    [[maybe_unused]] auto ignored = ::write(WakeFd, &one, sizeof one);
}

TTerminalEngine::TTerminalEngine(TDispatcher dispatcher)
    : Owner(std::make_shared<TOwnerSide>()), Current(std::make_shared<TConnection>()) {
    Current->Dispatcher = std::move(dispatcher);
}

TTerminalEngine::~TTerminalEngine() {
    // Cleared first, so a host key or secret prompt already on its way refuses instead of reaching
    // the sink of a destroyed engine.
    Owner->Alive = false;
    {
        std::lock_guard lock(Current->Lock);
        Current->StopRequested = true;
        // Abort only shuts the link down; Join below then blocks until the worker has ended.
        if (Current->Transport) Current->Transport->Abort(); // no goodbye to the server
    }
    Current->Wake();
    Join();
}

void TTerminalEngine::Join() {
    if (Worker.joinable()) Worker.join();
}

void TTerminalEngine::SetSink(TTerminalEngineSink sink) {
    Owner->Sink = std::move(sink);
}

void TTerminalEngine::Connect(const std::string& host, int port, int protocol) {
    // Records the error for LastError and ErrorText, then throws; a refused Connect changes
    // nothing else.
    auto refuse = [&](int code, const std::string& text) {
        Owner->LastError = code;
        Owner->LastErrorText = text;
        throw TEngineError(code, text);
    };
    if (Owner->State != StateIdle) refuse(ErrorInvalidArgument, "The connection is already open.");
    if (protocol == ProtocolSSH1)
        refuse(ErrorProtocol,
               "SSH1 is not supported: the protocol is broken and no current server speaks it. "
               "Choose SSH2.");
    if (protocol != ProtocolTelnet && protocol != ProtocolSSH2 && protocol != ProtocolSSHAuto &&
        protocol != ProtocolLocalShell)
        refuse(ErrorProtocol, "Unknown protocol " + std::to_string(protocol) + ".");
    const bool remote = protocol != ProtocolLocalShell;
    if (remote && !IsValidHostName(host))
        refuse(ErrorInvalidArgument, "Invalid host name \"" + host + "\".");
    if (remote && (port < 1 || port > 65535))
        refuse(ErrorInvalidArgument, "Invalid port " + std::to_string(port) + ".");

    TTransportSettings settings;
    // The key text is copied here, on the owner's thread, so a key that cannot be used is refused
    // before any thread starts.
    if (remote && protocol != ProtocolTelnet && Method == 2) {
        if (!KeyHolder || !KeyHolder->HasKey())
            refuse(ErrorAuthentication, "No private key is loaded for public key login.");
        try {
            settings.PrivateKeyText = KeyHolder->KeyText(); // the worker's own copy
        } catch (const std::exception& e) {
            refuse(ErrorAuthentication, std::string("The private key cannot be used: ") + e.what());
        }
    }
    // Assigning to a joinable std::thread terminates the program, so a previous worker that is
    // still joinable is joined first.
    Join(); // a finished previous connection

    // A new TConnection per Connect keeps a previous worker's buffers and flags apart from this
    // one; Generation counts connections.
    auto connection = std::make_shared<TConnection>();
    connection->Dispatcher = Current->Dispatcher;
    connection->Generation = ++Owner->Generation;
    connection->Rows = RowCount;
    connection->Columns = ColumnCount;
    Current = connection;
    Owner->LastError = ErrorNone;
    Owner->LastErrorText.clear();
    Owner->Notice.clear();
    Owner->RunActive = false;

    settings.Host = host;
    settings.Port = port;
    settings.Login = Login;
    settings.Password = Password;
    settings.Method = Method;
    settings.IdentityFile = IdentityFile;
    settings.IdentityPassphrase = IdentityPassphrase;
    settings.KeepAliveSeconds = KeepAliveSeconds;
    settings.TerminalType = TerminalType;
    settings.Rows = RowCount;
    settings.Columns = ColumnCount;
    settings.Proxy = Proxy;
    settings.SshConfigFiles = SshConfigFiles;
    settings.Jumps = Jumps;
    settings.KeepAlive = KeepAlive;
    settings.Binary = Binary;
    settings.SendLocale = SendLocale;
    settings.Environment = Environment;
    settings.Forwards = Forwards;
    settings.ForwardAgent = ForwardAgent;
    settings.ForwardX11 = ForwardX11;
    // A timeout of zero or less falls back to 20 seconds.
    settings.TimeoutSeconds = ConnectTimeoutSeconds > 0 ? ConnectTimeoutSeconds : 20;
    settings.KnownHostsFile = KnownHostsFile;
    // Asked on the owner's thread; an engine destroyed meanwhile refuses the key.
    settings.HostKeyPrompt = [owner = Owner](const THostKeyQuestion& question) {
        if (!owner->Alive || !owner->Sink.OnHostKey) return THostKeyAnswer::Refuse;
        return owner->Sink.OnHostKey(question);
    };
    settings.SecretPrompt = [owner = Owner](const TSecretQuestion& question) {
        if (!owner->Alive || !owner->Sink.OnSecret) return std::optional<TSecretAnswers>();
        return owner->Sink.OnSecret(question);
    };
    settings.Dispatcher = connection->Dispatcher;
    Owner->State = StateConnecting; // a second Connect is refused from now on
    Worker = std::thread(RunTerminalWorker, Owner, connection, std::move(settings), protocol);
}

// RowCount is read by the next Connect; Current's copy and ResizePending let a running worker
// resize.
void TTerminalEngine::SetRows(int rows) {
    RowCount = rows;
    std::lock_guard lock(Current->Lock);
    Current->Rows = rows;
    Current->ResizePending = true;
    Current->Wake();
}

void TTerminalEngine::SetColumns(int columns) {
    ColumnCount = columns;
    std::lock_guard lock(Current->Lock);
    Current->Columns = columns;
    Current->ResizePending = true;
    Current->Wake();
}

// Only queues: the worker writes PendingSend.
void TTerminalEngine::Send(std::string_view bytes) {
    if (Owner->State == StateIdle) throw TEngineError(ErrorInvalidArgument, "Not connected.");
    std::lock_guard lock(Current->Lock);
    Current->PendingSend.append(bytes);
    Current->Wake();
}

std::string TTerminalEngine::ReceiveAll() {
    return Receive(std::string::npos);
}

std::string TTerminalEngine::Receive(size_t count) {
    std::lock_guard lock(Current->Lock);
    return Current->TakeLocked(count);
}

// Caller holds Lock. With 60 bytes waiting and count 30, bytes Head to Head+29 are copied and Head
// moves on by 30.
std::string TTerminalEngine::TConnection::TakeLocked(size_t count) {
    auto& c = *this;
    size_t take = std::min(count, c.WaitingLocked());
    c.Taken += take;
    std::string bytes;
    if (take == c.WaitingLocked()) {
        // Everything: the buffer itself goes to the owner, and none is kept between
        // floods; the worker's next bytes start a buffer sized to them.
        if (c.Head == 0)
            bytes.swap(c.Received);
        else
            bytes.assign(c.Received, c.Head, take);
        // Frees the capacity even when only a copy was taken.
        std::string().swap(c.Received);
        c.Head = 0;
    } else {
        bytes = c.Received.substr(c.Head, take);
        c.Head += take;
    }
    // With Head at 70000 in a 120000-byte buffer: 70000 ≥ 65536 and 140000 ≥ 120000, so the first
    // 70000 bytes are erased.
    if (c.Head >= CompactThreshold && c.Head * 2 >= c.Received.size()) {
        c.Received.erase(0, c.Head);
        c.Head = 0;
    }
    // Once the held bytes fall below ResumeWaitingBytes, a paused worker is woken to read again.
    if (c.ReadPaused && c.HeldLocked() < ResumeWaitingBytes) {
        c.ReadPaused = false;
        c.Wake();
    }
    return bytes;
}

size_t TTerminalEngine::Waiting() const {
    std::lock_guard lock(Current->Lock);
    return Current->WaitingLocked();
}

size_t TTerminalEngine::PeakWaiting() const {
    std::lock_guard lock(Current->Lock);
    return Current->Peak;
}

// Lent shrinks by the buffer's size, never below 0. The larger of the returned buffer and the old
// Spare is kept as Spare; old is declared before the lock, so the other is freed after unlocking.
void TTerminalEngine::GiveBack(std::string&& buffer) {
    std::string old;
    std::lock_guard lock(Current->Lock);
    auto& c = *Current;
    c.Lent -= std::min(c.Lent, buffer.size());
    if (c.ReadPaused && c.HeldLocked() < ResumeWaitingBytes) {
        c.ReadPaused = false;
        c.Wake();
    }
    buffer.clear();
    old.swap(Current->Spare); // freed after the lock
    if (buffer.capacity() > old.capacity())
        Current->Spare.swap(buffer);
    else
        Current->Spare.swap(old);
}

void TTerminalEngine::DropSpare() {
    // Declared before the lock, so the spare's memory is freed after unlocking.
    std::string spare;
    std::lock_guard lock(Current->Lock);
    spare.swap(Current->Spare);
}

void TTerminalEngine::RunCommand(const std::string& command, const std::string& expect,
                                 int waitSeconds, TCommandCompletion completion) {
    if (Owner->State != StateConnected) throw TEngineError(ErrorInvalidArgument, "Not connected.");
    if (Owner->RunActive) throw TEngineError(ErrorInvalidArgument, "A command is already running.");
    auto run = std::make_unique<TCommandRun>(TCommandRun{
        command, TExpectMatcher(expect), waitSeconds, std::move(completion), {}, {}, {}});
    // Set on the owner's side before queuing, so a second RunCommand is refused at once.
    Owner->RunActive = true;
    std::lock_guard lock(Current->Lock);
    Current->PendingRun = std::move(run);
    Current->Wake();
}

bool TTerminalEngine::CommandRunning() const {
    return Owner->RunActive;
}

void TTerminalEngine::AddForward(const TForwardRule& spec) {
    if (Owner->State != StateConnected) throw TEngineError(ErrorInvalidArgument, "Not connected.");
    std::lock_guard lock(Current->Lock);
    Current->ForwardsToAdd.push_back(spec);
    Current->Wake();
}

void TTerminalEngine::CloseForward(int id) {
    if (Owner->State != StateConnected) throw TEngineError(ErrorInvalidArgument, "Not connected.");
    std::lock_guard lock(Current->Lock);
    Current->ForwardsToClose.push_back(id);
    Current->Wake();
}

std::vector<TForwardStatus> TTerminalEngine::ForwardStatus() const {
    std::lock_guard lock(Current->Lock);
    return Current->Forwards;
}

// The argument is unused. While the transport is opening it is aborted; otherwise the woken worker
// sees StopRequested.
void TTerminalEngine::Disconnect(bool) {
    std::lock_guard lock(Current->Lock);
    Current->StopRequested = true;
    if (Current->Opening && Current->Transport) Current->Transport->Abort();
    Current->Wake();
}

int TTerminalEngine::State() const {
    return Owner->State;
}

std::string TTerminalEngine::StateText(int state) const {
    switch (state) {
    case StateIdle:
        return "Not connected";
    case StateConnecting:
        return "Connecting";
    case StateAuthenticating:
        return "Authenticating";
    case StateConnected:
        return Owner->Notice.empty() ? "Connected" : "Connected; " + Owner->Notice;
    default:
        return "Unknown state";
    }
}

int TTerminalEngine::LastError() const {
    return Owner->LastError;
}

std::string TTerminalEngine::ErrorText(int code) const {
    // The stored text belongs to the last error only; any other code gets the generic text.
    if (code == Owner->LastError && code != ErrorNone && !Owner->LastErrorText.empty())
        return Owner->LastErrorText;
    return EngineErrorText(code);
}

} // namespace korvane
