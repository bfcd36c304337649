#include "session/TerminalSession.h"

#include "config/SSHConnection.h"
#include "engine/KeyHolder.h"
#include "engine/SshConfig.h"
#include "session/CaptureLog.h"
#include "session/JumpRoute.h"
#include "session/ParseTurns.h"
#include "terminal/Encodings.h"
#include "terminal/HostDirectory.h"

#include <algorithm>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace korvane {
namespace {

static_assert(LocalShellProtocol == ProtocolLocalShell, "the stored value is the engine's");

constexpr int PasswordMethod = 1;
constexpr int PublicKeyMethod = 2;
constexpr int AgentMethod = 3;
constexpr int AgentAuthType = 2;
// From this size on, a buffer is mapped on its own (see KeepLargeBuffersMapped).
constexpr int LargeBufferBytes = 256 * 1024;

template <class F> void Notified(F&& handler) {
    try {
        handler();
    } catch (const std::exception&) {
        // An error status for the engine, which ignores it; the session stays usable.
    }
}

// Freed memory of every thread's heap back to the system; a flood's buffers were
// allocated on the engine's worker threads, whose heaps glibc does not shrink on its own.
void ReturnFreedMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

// Received bytes travel in buffers of up to a megabyte, allocated on each session's
// worker thread. glibc raises its mmap threshold after the first such buffer is freed,
// and from then on serves them from the worker's heap, whose top it never gives back
// (malloc_trim trims only the main heap's top). A fixed threshold keeps them mapped:
// freed, they go back to the system at once.
void KeepLargeBuffersMapped() {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] { ::mallopt(M_MMAP_THRESHOLD, LargeBufferBytes); });
#endif
}

} // namespace

TTerminalSession::TTerminalSession(TDispatcher dispatcher, ISessionListener& listener)
    : Listener(listener), KeyHolder(std::make_unique<TKeyHolder>()), Dispatcher(dispatcher),
      Engine(std::make_unique<TTerminalEngine>(dispatcher)) {
    KeepLargeBuffersMapped();
    TTerminalEngineSink sink;
    sink.OnConnected = [this] { Notified([&] { HandleConnected(); }); };
    sink.OnDisconnected = [this] { Notified([&] { HandleDisconnected(); }); };
    sink.OnDataReceived = [this](size_t) { Notified([&] { Listener.Received(Receive()); }); };
    sink.OnStateChanged = [this](int state) { Notified([&] { HandleState(state); }); };
    sink.OnHostKey = [this](const THostKeyQuestion& q) {
        const THostKeyAnswer answer = Listener.HostKey(q);
        if (answer != THostKeyAnswer::Refuse) AcceptedHostKeys.push_back(q.FingerprintSHA256);
        return answer;
    };
    sink.OnSecret = [this](const TSecretQuestion& q) { return Listener.Secret(q); };
    Engine->SetSink(std::move(sink));
    Term.SetReplySink([this](std::string_view reply) { Engine->Send(reply); });
}

TTerminalSession::~TTerminalSession() {
    TParseTurns::OfThisThread().Forget(this);
    Engine.reset(); // first: no notification reaches a half-destroyed session
    if (BytesSinceTrim >= TrimAfterBytes) ReturnFreedMemory();
}

void TTerminalSession::SetSshConfigFiles(std::vector<std::string> files) {
    ConfigFiles = std::move(files);
}

void TTerminalSession::SetKnownHostsFile(const std::string& file) {
    KnownHosts = file;
    Engine->SetKnownHostsFile(file);
}

TSshLoginParams TTerminalSession::SameLogin() const {
    TSshLoginParams login;
    login.Host = Host;
    login.Port = Port;
    login.Login = Engine->GetLogin();
    login.Password = Engine->GetPassword();
    login.Method = Engine->GetMethod();
    if (login.Method == PublicKeyMethod && KeyHolder->HasKey())
        login.PrivateKeyText = KeyHolder->KeyText();
    login.Proxy = Proxy;
    login.KnownHostsFile = KnownHosts;
    login.TimeoutSeconds = ConnectTimeoutSeconds;
    login.Jumps = JumpHops;
    login.SshConfigFiles = LoginConfigFiles;
    login.IdentityFile = IdentityFile;
    login.IdentityPassphrase = IdentityPassphrase;
    // No new question: only keys the user already accepted for this tab, on any hop.
    login.HostKeyPrompt = [accepted = AcceptedHostKeys](const THostKeyQuestion& q) {
        return std::find(accepted.begin(), accepted.end(), q.FingerprintSHA256) != accepted.end()
                   ? THostKeyAnswer::AcceptOnce
                   : THostKeyAnswer::Refuse;
    };
    return login;
}

void TTerminalSession::PrepareLogin(const TSSHConnection& c) {
    if (c.IsLocalShell()) { // the shell runs as this program's user: nothing to log in with
        Engine->SetLogin({});
        Engine->SetPassword({});
        return;
    }
    Engine->SetLogin(c.Login);
    if (c.AuthType == 0) {
        Engine->SetPassword(c.Password);
        Engine->SetMethod(PasswordMethod);
    } else if (c.AuthType == AgentAuthType) {
        // The engine asks the listener for passphrases and a missing password.
        Engine->SetPassword(c.SavePassword ? c.Password : std::string());
        Engine->SetIdentityFile(c.PrivateKeyFile, c.KeyPassword);
        IdentityFile = c.PrivateKeyFile;
        IdentityPassphrase = c.KeyPassword;
        Engine->SetMethod(AgentMethod);
    } else {
        Engine->SetMethod(PublicKeyMethod);
        // For a certificate beside it, here and in the tab's file transfers.
        Engine->SetIdentityFile(c.PrivateKeyFile);
        IdentityFile = c.PrivateKeyFile;
        IdentityPassphrase.clear();
        Engine->SetKeyHolder(KeyHolder.get());
        KeyHolder->LoadKey(c.PrivateKeyFile, c.KeyPassword);
    }
}

void TTerminalSession::Connect(const TSSHConnection& c, const TSessionOptions& options) {
    ParseAll();
    if (!c.JumpHost.empty() && c.Protocol == ProtocolTelnet)
        throw TEngineError(ErrorInvalidArgument, "A jump host needs an SSH connection.");
    JumpHops = JumpHopsFor(c, options.SavedConnections);
    Engine->SetJumpHosts(JumpHops);
    Term.Reset();
    // Another connection: its shell's host is learned anew.
    SeenReports = Term.HostDirectoryReports();
    PendingReport.reset();
    ShellHost.reset();
    DirReported = false;
    const TTerminalType type = TerminalTypeFromIndex(c.TerminalType);
    Term.SetType(type);
    Engine->SetTerminalType(TerminalTypeName(type));
    Encoding = c.Encoding;
    Term.SetEncoding(std::string_view(Encoding));
    // East Asian hosts draw ambiguous-width characters two cells wide.
    Term.SetAmbiguousWide(IsEastAsianEncoding(Encoding));
    Engine->SetBinary(!IsUtf8Encoding(Encoding));
    Engine->SetSendLocale(IsUtf8Encoding(Encoding));
    Engine->SetEnvironment(c.Environment);
    std::vector<TForwardRule> forwards;
    if (std::string error; !ParseForwardList(c.Tunnels, forwards, error))
        throw TEngineError(ErrorInvalidArgument, "Tunnels: " + error);
    Engine->SetForwards(std::move(forwards));
    Engine->SetForwardAgent(c.ForwardAgent != 0);
    Engine->SetForwardX11(c.ForwardX11 != 0);
    Engine->SetProxyKind(options.Proxy.Kind);
    if (options.Proxy.Kind != 0) {
        Engine->SetProxyHost(options.Proxy.Host);
        Engine->SetProxyPort(options.Proxy.Port);
        Engine->SetProxyLogin(options.Proxy.Login);
        Engine->SetProxyPassword(options.Proxy.Password);
    }
    Engine->SetOptionA(false);
    Engine->SetKeepAliveSeconds(c.KeepAliveSeconds);
    LoginConfigFiles = ConfigFiles ? *ConfigFiles : DefaultSshConfigFiles();
    Engine->SetSshConfigFiles(LoginConfigFiles);
    Engine->SetOptionB(ConnectTimeoutSeconds);
    Host = c.URL;
    Port = c.Port;
    ConnectedProtocol = c.Protocol;
    Proxy = options.Proxy;
    AcceptedHostKeys.clear();
    Show("Connecting...\r\n");
    Engine->Connect(c.URL, c.Port, c.Protocol);
    ExpectValue = c.PromptKind == 0 ? c.StaticPrompt : "regex:" + c.StaticPrompt;
    PromptRegex.Set(c.PromptKind, c.StaticPrompt);
}

void TTerminalSession::Disconnect() {
    Engine->Disconnect(true);
}

void TTerminalSession::DisconnectByUser() {
    const bool waiting = RetryTicks > 0;
    RetryTicks = 0;
    ReconnectDue = false;
    Backoff.Reset();
    EverConnected = false;
    if (Engine->State() == StateIdle) {
        // Between tries there is no connection to end, so no notification follows.
        if (waiting) Show("Reconnecting stopped.\r\n");
        return;
    }
    UserDisconnect = true;
    Disconnect();
}

void TTerminalSession::Reconnect() {
    UserDisconnect = false;
    ReconnectBudget = 1;
    Disconnect();
}

int TTerminalSession::State() const {
    return Engine->State();
}

std::string TTerminalSession::StateText() const {
    return Engine->StateText(Engine->State());
}

void TTerminalSession::Resize(int columns, int rows) {
    Term.Resize(columns, rows);
    Engine->SetRows(Term.Screen().Rows);
    Engine->SetColumns(Term.Screen().Columns);
}

void TTerminalSession::Show(const std::string& text) {
    ParseAll(); // the session's own lines come after what was received before them
    Term.Write(text);
    Listener.ScreenChanged();
}

void TTerminalSession::Send(std::string_view bytes) {
    SentToShell();
    Engine->Send(bytes);
}

// Whatever the shell was sent may change its directory: only a report that follows (at
// the next prompt) says where it is.
void TTerminalSession::SentToShell() {
    DirReported = false;
    PendingReport.reset();
}

std::string TTerminalSession::ToHostText(std::string_view utf8) const {
    return EncodeFromUtf8(utf8, Encoding);
}

void TTerminalSession::SendTyped(char ch) {
    Su.TypedChar(ch);
    SentToShell();
    Engine->Send(std::string_view(&ch, 1));
}

void TTerminalSession::TrackCommandLine(const std::string& line) {
    if (OccursAfterFirstChar(line, "cd ")) ExpectDirectoryChange();
    Su.CommandLine(line);
}

void TTerminalSession::ExpectDirectoryChange() {
    WantListing = true;
    HoldTickCount = HoldTicksAfterCd;
}

TReceived TTerminalSession::Receive() {
    TReceived result;
    // While earlier bytes are still being parsed the engine keeps the new ones: its
    // flow control bounds what waits; they are taken when the parse has caught up.
    if (!Unparsed.empty()) return result;
    std::string text = Engine->ReceiveAll();
    if (text.empty()) return result;
    result.Bytes = text.size();
    BytesSinceTrim += text.size();
    ReceivedSinceTick = true;
    Su.Received(text);
    PromptDue = false;
    if (Listener.ListingShown() && PromptRegex.Matches(text)) {
        if (WantListing) {
            RefreshDue = true;
            WantListing = false;
            result.ListingDue = true;
        }
        PromptDue = true;
        result.PromptSeen = true;
    }
    if (Unparsed.empty())
        Unparsed.swap(text);
    else
        Unparsed.append(text);
    ParseSlice();
    return result;
}

void TTerminalSession::ParseSlice() {
    const size_t take = std::min(ParseSliceBytes, Unparsed.size() - UnparsedAt);
    const std::string_view slice = std::string_view(Unparsed).substr(UnparsedAt, take);
    if (Capturing) {
        Transcript.clear();
        Term.Write(slice, &Transcript);
        // A failed write drops this slice only; capture stays on for the next one.
        std::string error;
        (void)AppendCapture(CaptureFile, Transcript, error);
    } else {
        Term.Write(slice);
    }
    if (Term.HostDirectoryReports() != SeenReports) {
        SeenReports = Term.HostDirectoryReports();
        PendingReport = Term.HostDirectoryReport();
    }
    UnparsedAt += take;
    if (UnparsedAt == Unparsed.size()) {
        // A flood's buffer goes back to the engine, which reads the next flood into it.
        if (Unparsed.capacity() >= LargeBufferBytes) Engine->GiveBack(std::move(Unparsed));
        std::string().swap(Unparsed);
        UnparsedAt = 0;
        if (PromptDue) {
            Term.MarkPrompt();
            TakeDirectoryReport();
        }
        PromptDue = false;
    }
    if (!Unparsed.empty() || Engine->Waiting() > 0)
        TParseTurns::OfThisThread().Want(this, Dispatcher, [this] { return ParseTurn(); });
    Listener.ScreenChanged();
}

bool TTerminalSession::ParseTurn() {
    if (!Unparsed.empty())
        ParseSlice();
    else
        Notified([&] { Listener.Received(Receive()); });
    return !Unparsed.empty() || Engine->Waiting() > 0;
}

void TTerminalSession::ParseAll() {
    while (!Unparsed.empty())
        ParseSlice();
}

size_t TTerminalSession::Waiting() const {
    return Engine->Waiting();
}

TTerminalSession::TTickDue TTerminalSession::Tick() {
    TTickDue due;
    if (HoldTickCount > 0) --HoldTickCount;
    if (RetryTicks > 0 && --RetryTicks == 0) ReconnectDue = true;
    if (!ReceivedSinceTick) {
        Term.Idle();
        if (BytesSinceTrim >= TrimAfterBytes) {
            Engine->DropSpare();
            ReturnFreedMemory();
            BytesSinceTrim = 0;
        }
    }
    ReceivedSinceTick = false;
    due.Reconnect = ReconnectDue;
    ReconnectDue = false;
    due.Listing = RefreshDue;
    RefreshDue = false;
    return due;
}

// A report counts once the prompt follows it: one that a program printed among its output
// is replaced by the shell's own at the prompt, when the shell reports. The first accepted
// report's host is the shell's; a later one naming another host (a shell on another
// machine, reached from this one) is not taken, and pwd finds the directory.
void TTerminalSession::TakeDirectoryReport() {
    if (!PendingReport) return;
    const std::optional<THostDirectory> report = ParseHostDirectory(*PendingReport);
    PendingReport.reset();
    if (!report || (ShellHost && *ShellHost != report->Host)) {
        DirReported = false;
        return;
    }
    if (!ShellHost) ShellHost = report->Host;
    DirReported = true;
    if (report->Path == Dir) return;
    // The entries of the folder left are no longer there; the new ones follow.
    Dir = report->Path;
    Entries.clear();
    RefreshDue = true;
    Listener.DirectoryReported();
}

bool TTerminalSession::RunHidden(const std::string& command,
                                 std::function<void(const TCommandResult&)> done) {
    SentToShell();
    try {
        Engine->RunCommand(command, ExpectValue, HiddenRunSeconds,
                           [this, done = std::move(done)](const TCommandResult& result) {
                               Busy = false;
                               if (done) done(result);
                           });
    } catch (const TEngineError&) {
        return false; // not connected, or a run is going on: the caller treats it as failed
    }
    Busy = true; // typed keys are held back meanwhile
    return true;
}

bool TTerminalSession::RefreshListing(std::function<void(bool listed)> done) {
    const bool reported = DirReported;
    const bool started =
        RunHidden(std::string(reported ? EntriesCommand : ListingCommand),
                  [this, reported, done = std::move(done)](const TCommandResult& result) {
                      bool listed = false;
                      // A failing listing says nothing and leaves what was listed.
                      if (result.ErrorCode == 0) {
                          std::vector<TParsedEntry> parsed = ParseListing(result.Output);
                          if (!parsed.empty()) {
                              if (!reported) {
                                  Dir = ListingDirectory(parsed.back());
                                  parsed.pop_back();
                              }
                              listed = true;
                          }
                          Entries = std::move(parsed);
                      }
                      if (done) done(listed);
                  });
    // ls changes no directory: the report still holds for the next listing.
    if (started) DirReported = reported;
    return started;
}

void TTerminalSession::StartCapture(const std::string& file) {
    CaptureFile = file;
    Capturing = true;
}

void TTerminalSession::HandleConnected() {
    Show("Connected...\r\n");
    Backoff.Reset();
    EverConnected = true;
    WantListing = true;
    Su.Connected(Engine->GetLogin(), Engine->GetPassword());
    Listener.Connected();
}

void TTerminalSession::HandleState(int state) {
    Listener.StateChanged(state, Engine->StateText(state));
}

void TTerminalSession::HandleDisconnected() {
    Term.Finish(); // a character cut off by the end of the connection shows as U+FFFD
    const int error = Engine->LastError();
    TDisconnectFacts facts{error, error ? Engine->ErrorText(error) : std::string(), UserDisconnect,
                           Listener.AutoReconnect(), EverConnected};
    TDisconnectOutcome outcome = DecideDisconnect(facts, ReconnectBudget, &Backoff);
    if (outcome.ReconnectInSeconds > 0)
        RetryTicks = outcome.ReconnectInSeconds * TicksPerSecond;
    else
        Backoff.Reset();
    if (!UserDisconnect && error == ErrorHostKeyChanged) {
        // Reconnecting cannot help: the key stays wrong until the user looks into it.
        outcome.ReconnectDue = false;
        outcome.Question.reset();
    }
    Show(outcome.TerminalText);
    if (outcome.ReconnectDue) ReconnectDue = true;
    UserDisconnect = false;
    Listener.Disconnected(facts, outcome);
}

} // namespace korvane
