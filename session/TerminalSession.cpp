#include "session/TerminalSession.h"

#include "config/SSHConnection.h"
#include "platform/ThreadedServices.h"
#include "session/ParseTurns.h"
#include "terminal/Encodings.h"

#include <utility>

namespace korvane {
namespace {

static_assert(LocalShellProtocol == ProtocolLocalShell, "the stored value is the engine's");

template <class F> void Notified(F&& handler) {
    try {
        handler();
    } catch (const std::exception&) {
        // An error status for the engine, which ignores it; the session stays usable.
    }
}

} // namespace

TTerminalSession::TTerminalSession(TDispatcher dispatcher, ISessionListener& listener)
    : Listener(listener), Dispatcher(dispatcher), Term(ThreadedBlockServices()),
      Engine(std::make_unique<TTerminalEngine>(dispatcher)), Intake(*Engine), Runs(*Engine) {
    TTerminalEngineSink sink;
    sink.OnConnected = [this] { Notified([&] { HandleConnected(); }); };
    sink.OnDisconnected = [this] { Notified([&] { HandleDisconnected(); }); };
    sink.OnBytes = [this](std::string&& bytes) {
        Notified([&] { HandleBytes(std::move(bytes)); });
    };
    sink.OnStateChanged = [this](int state) { Notified([&] { HandleState(state); }); };
    sink.OnHostKey = [this](const THostKeyQuestion& q) {
        const THostKeyAnswer answer = Listener.HostKey(q);
        if (answer != THostKeyAnswer::Refuse) Login.HostKeyAccepted(q.FingerprintSHA256);
        return answer;
    };
    sink.OnSecret = [this](const TSecretQuestion& q) { return Listener.Secret(q); };
    Engine->SetSink(std::move(sink));
    Term.SetEvents(this);
}

void TTerminalSession::Reply(std::string_view bytes) {
    Engine->Send(bytes);
}

// At a prompt, the one the session marked or one the shell marked itself, the directory
// report that came before it counts. Prompts count only while listings show.
void TTerminalSession::PromptSeen() {
    if (!Listener.ListingShown()) return;
    ShellDir.Parsed(Term); // a report earlier in the write that is still going on
    if (ShellDir.AtPrompt()) Listener.DirectoryReported();
}

TTerminalSession::~TTerminalSession() {
    TParseTurns::OfThisThread().Forget(this);
    Engine.reset(); // first: no notification reaches a half-destroyed session
}

void TTerminalSession::SetSshConfigFiles(std::vector<std::string> files) {
    Login.SetSshConfigFiles(std::move(files));
}

void TTerminalSession::SetKnownHostsFile(const std::string& file) {
    Login.SetKnownHostsFile(file);
    Engine->SetKnownHostsFile(file);
}

void TTerminalSession::PrepareLogin(const TSSHConnection& record) {
    Login.PrepareLogin(record, *Engine);
}

void TTerminalSession::Connect(const TSSHConnection& c, const TSessionOptions& options) {
    ParseAll();
    Login.ApplyConnection(c, options, *Engine);
    Term.Reset();
    // Another connection: its shell's host is learned anew.
    ShellDir.Restart(Term.HostDirectoryReports());
    const TTerminalType type = TerminalTypeFromIndex(c.TerminalType);
    Term.SetType(type);
    Engine->SetTerminalType(TerminalTypeName(type));
    Encoding = c.Encoding;
    Term.SetEncoding(std::string_view(Encoding));
    // East Asian hosts draw ambiguous-width characters two cells wide.
    Term.SetAmbiguousWide(IsEastAsianEncoding(Encoding));
    Engine->SetBinary(!IsUtf8Encoding(Encoding));
    Engine->SetSendLocale(IsUtf8Encoding(Encoding));
    Show("Connecting...\r\n");
    Engine->Connect(c.URL, c.Port, c.Protocol);
    Prompts.SetPrompt(c.PromptKind, c.StaticPrompt);
}

void TTerminalSession::Disconnect() {
    Engine->Disconnect(true);
}

void TTerminalSession::DisconnectByUser() {
    const bool waiting = Reconnects.DisconnectByUser();
    if (Engine->State() == StateIdle) {
        // Between tries there is no connection to end, so no notification follows.
        if (waiting) Show("Reconnecting stopped.\r\n");
        return;
    }
    Reconnects.UserDisconnectStarted();
    Disconnect();
}

void TTerminalSession::Reconnect() {
    Reconnects.Reconnect();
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
    Prompts.Sent(bytes);
    Engine->Send(bytes);
}

std::string TTerminalSession::ToHostText(std::string_view utf8) const {
    return EncodeFromUtf8(utf8, Encoding);
}

void TTerminalSession::SendTyped(std::string_view bytes, const std::optional<std::string>& line) {
    if (line) Prompts.CommandLine(*line);
    Prompts.Typed(bytes);
    Send(bytes);
}

void TTerminalSession::DirectoryChanged() {
    ShellDir.SetDue();
    Prompts.HoldKeys();
}

void TTerminalSession::HandleBytes(std::string&& bytes) {
    TReceived result;
    result.Bytes = bytes.size();
    const TPromptTracking::TSeen seen =
        Prompts.Received(bytes, Listener.ListingShown(), TPromptTracking::TClock::now());
    result.PromptSeen = seen.Prompt;
    if (seen.Listing) {
        ShellDir.SetDue();
        result.ListingDue = true;
    }
    // Behind bytes still being parsed they wait their turn; the engine counts them until
    // they are parsed, so a flood cannot outrun the parse.
    const bool waitTurn = Intake.Parsing();
    Intake.Take(std::move(bytes), seen.Prompt);
    if (!waitTurn) ParseSlice();
    Listener.Received(result);
}

void TTerminalSession::ParseSlice() {
    const std::string_view slice = Intake.NextSlice();
    Capture.Append(Term.Write(slice).Transcript);
    ShellDir.Parsed(Term);
    if (Intake.SliceUsed()) Term.MarkPrompt(); // PromptSeen follows
    if (Intake.Parsing())
        TParseTurns::OfThisThread().Want(this, Dispatcher, [this] { return ParseTurn(); });
    Listener.ScreenChanged();
}

bool TTerminalSession::ParseTurn() {
    if (Intake.Parsing()) ParseSlice();
    return Intake.Parsing();
}

void TTerminalSession::ParseAll() {
    while (Intake.Parsing())
        ParseSlice();
}

size_t TTerminalSession::Waiting() const {
    return Engine->Waiting();
}

TTerminalSession::TTickDue TTerminalSession::Tick() {
    TTickDue due;
    Prompts.Tick();
    due.Reconnect = Reconnects.Tick();
    if (Intake.Tick()) Term.Idle();
    // A due listing waits for the prompt that ends a running command.
    due.Listing = !CommandRunning() && ShellDir.TakeDue();
    due.Reflowing = std::as_const(Term).Screen().ScrollBack.Reflowing();
    return due;
}

bool TTerminalSession::RunHidden(const std::string& command,
                                 std::function<void(const TCommandResult&)> done) {
    if (CommandRunning()) return false;
    SentToShell();
    return Runs.Run(command, Prompts.Expect(), std::move(done));
}

bool TTerminalSession::RefreshListing(std::function<void(bool listed)> done) {
    if (CommandRunning()) {
        ShellDir.SetDue(); // at the prompt that ends the command
        return false;
    }
    return ShellDir.Refresh(Runs, Prompts.Expect(), std::move(done));
}

void TTerminalSession::HandleConnected() {
    Show("Connected...\r\n");
    Reconnects.Connected();
    Prompts.Connected(Engine->GetLogin(), Engine->GetPassword());
    Listener.Connected();
}

void TTerminalSession::HandleState(int state) {
    Listener.StateChanged(state, Engine->StateText(state));
}

void TTerminalSession::HandleDisconnected() {
    Term.Finish(); // a character cut off by the end of the connection shows as U+FFFD
    const int error = Engine->LastError();
    const TDisconnectFacts facts{error, error ? Engine->ErrorText(error) : std::string(),
                                 Reconnects.UserDisconnected(), Listener.AutoReconnect(),
                                 Reconnects.EverConnected()};
    const TDisconnectOutcome outcome = Reconnects.Disconnected(facts, error == ErrorHostKeyChanged);
    Show(outcome.TerminalText);
    Listener.Disconnected(facts, outcome);
}

} // namespace korvane
