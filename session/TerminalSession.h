// One terminal session: the engine connection, the terminal it feeds, and the roles it
// composes: the login mapping, the intake of received bytes, the capture log, prompt and
// "su" tracking, reconnects, hidden command runs and the File View's listing.
// Engine notifications arrive through the owner's dispatcher; received bytes come in
// them, and the session keeps them until it has parsed them, a slice per turn of the
// owner's loop, telling its listener what changed. Owners ask it for intents; nothing here asks the
// user.
#pragma once

#include "engine/HostKeys.h"
#include "engine/SshLogin.h"
#include "engine/TerminalEngine.h"
#include "session/CaptureLog.h"
#include "session/DisconnectRules.h"
#include "session/HiddenRuns.h"
#include "session/LoginMapping.h"
#include "session/PromptTracking.h"
#include "session/ReceiveIntake.h"
#include "session/ReconnectPolicy.h"
#include "session/ShellListing.h"
#include "terminal/Terminal.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class TSSHConnection;

// What one delivery of received bytes did.
struct TReceived {
    size_t Bytes = 0;
    bool PromptSeen = false; // the prompt was recognised and marked on the terminal
    bool ListingDue = false; // the next tick lists the directory
};

// What the owner hears from its session, on the owner's thread.
class ISessionListener {
public:
    virtual ~ISessionListener() = default;
    // The terminal's content changed (received bytes or the session's own lines).
    virtual void ScreenChanged() = 0;
    virtual void Received(const TReceived&) {}
    virtual void Connected() = 0;
    // outcome.TerminalText is already on the terminal and a due reconnect is noted; an
    // outcome.Question is the owner's to ask (yes: ReconnectWanted).
    virtual void Disconnected(const TDisconnectFacts& facts, const TDisconnectOutcome& outcome) = 0;
    virtual void StateChanged(int state, const std::string& text) = 0;
    virtual THostKeyAnswer HostKey(const THostKeyQuestion&) { return THostKeyAnswer::Refuse; }
    // A key's passphrase, a password the server still wants, or the server's own login
    // questions; nullopt: cancelled.
    virtual std::optional<TSecretAnswers> Secret(const TSecretQuestion&) { return std::nullopt; }
    // Prompts are recognised only while the File View shows listings.
    virtual bool ListingShown() const { return true; }
    // The shell reported a directory other than CurrentDir(), which it now is; its
    // listing follows at the next tick.
    virtual void DirectoryReported() {}
    // Is_AutoReConnect, read when the connection ends.
    virtual bool AutoReconnect() const { return false; }
    // What the host's bytes asked of the window (see ITerminalEvents): text for the
    // clipboard, which the owner may refuse; a new title (Terminal().Title()); a width of
    // 80 or 132 columns, or 0 when the owner's holds again; the bell.
    virtual void ClipboardWrite(std::string_view /*text*/) {}
    virtual void TitleChanged() {}
    virtual void HostColumnsChanged(int /*columns*/) {}
    virtual void Bell() {}
};

class TTerminalSession : private ITerminalEvents {
public:
    static constexpr int HoldTicksAfterCd = TPromptTracking::HoldTicksAfterCd;
    static constexpr int HiddenRunSeconds = THiddenRuns::WaitSeconds;
    static constexpr int TicksPerSecond = TReconnectPolicy::TicksPerSecond;
    static constexpr int ConnectTimeoutSeconds = TLoginMapping::ConnectTimeoutSeconds;
    static constexpr size_t TrimAfterBytes = TReceiveIntake::TrimAfterBytes;
    static constexpr size_t ParseSliceBytes = TReceiveIntake::ParseSliceBytes;
    // A step of ContinueReflow: some milliseconds for lines of a few dozen characters.
    static constexpr size_t ReflowCellsPerStep = size_t{1} << 20;

    TTerminalSession(TDispatcher dispatcher, ISessionListener& listener);
    ~TTerminalSession() override; // ends the connection without waiting for the server
    TTerminalSession(const TTerminalSession&) = delete;
    TTerminalSession& operator=(const TTerminalSession&) = delete;

    // Files that make the host of an SSH connection an alias; ~/.ssh/config and
    // /etc/ssh/ssh_config unless set otherwise.
    void SetSshConfigFiles(std::vector<std::string> files);
    // The config folder's known_hosts (see TTerminalEngine::SetKnownHostsFile).
    void SetKnownHostsFile(const std::string& file);

    TTerminal& Terminal() { return Term; }
    const TTerminal& Terminal() const { return Term; }

    // Login and key of the record; throws when its private key cannot be loaded.
    void PrepareLogin(const TSSHConnection& record);
    // Starts connecting (the outcome comes to the listener); throws TEngineError, also
    // for a jump host that cannot be used.
    void Connect(const TSSHConnection& record, const TSessionOptions& options);
    // Ends the connection; the disconnected notification follows.
    void Disconnect();
    // The user's Disconnect: no reconnect question follows, and a waiting
    // automatic reconnect stops.
    void DisconnectByUser();
    // Automatic reconnects after a lost connection are going on (waiting or trying).
    bool Retrying() const { return Reconnects.Retrying(); }
    // The user's Reconnect: one automatic reconnect is allowed.
    void Reconnect();
    // The user said yes to the reconnect question: the next tick connects again.
    void ReconnectWanted() { Reconnects.ReconnectWanted(); }
    bool UserDisconnected() const { return Reconnects.UserDisconnected(); }
    int ReconnectsLeft() const { return Reconnects.ReconnectsLeft(); }
    // The connection was ever opened (a prompt to expect is known).
    bool Opened() const { return !Prompts.Expect().empty(); }
    int State() const;
    std::string StateText() const;
    // The protocol of the last Connect (TEngineProtocol), 0 before it.
    int Protocol() const { return Login.Protocol(); }
    // The login of the last Connect, for a second session beside this one (file
    // transfers): the same host, proxy and credentials, and the host key this
    // session accepted accepted again without a question; any other key refused.
    TSshLoginParams SameLogin() const { return Login.SameLogin(*Engine); }

    // SSH port forwards of the open connection, for this connection only (see
    // TTerminalEngine::AddForward); the first two throw TEngineError when not connected.
    void AddForward(const TForwardRule& spec) { Engine->AddForward(spec); }
    void CloseForward(int id) { Engine->CloseForward(id); }
    std::vector<TForwardStatus> ForwardStatus() const { return Engine->ForwardStatus(); }

    // Resizes the terminal and tells the host.
    void Resize(int columns, int rows);
    void SetScrollbackLines(int lines) { Term.SetScrollbackLines(lines); }
    // Writes the session's own text into the terminal.
    void Show(const std::string& text);

    // Sends bytes unchanged. Throws TEngineError when not connected.
    void Send(std::string_view bytes);
    // UTF-8 text as bytes of the connection's encoding, for Send ('?' where it has none).
    std::string ToHostText(std::string_view utf8) const;
    // The connection's encoding as stored ("" is UTF-8).
    const std::string& HostEncoding() const { return Encoding; }
    // Keys the user typed, as the connection's bytes: watched for an "su" password and
    // sent in one call. commandLine: the text left of the cursor when they end a line
    // typed at the prompt. Throws TEngineError when not connected.
    void SendTyped(std::string_view bytes, const std::optional<std::string>& commandLine = {});
    // Typed keys wait while a hidden command runs or after a directory change.
    bool KeysHeld() const { return IsBusy() || HoldTicks() > 0; }
    // The text left of the cursor when Enter is typed on a prompt line.
    void TrackCommandLine(const std::string& line) { Prompts.CommandLine(line); }
    // Received bytes the engine has not yet delivered.
    size_t Waiting() const;

    // What the 500 ms tick found due.
    struct TTickDue {
        bool Reconnect = false; // the owner opens the connection again
        bool Listing = false;   // the owner lists the directory
        // Scrollback lines wait to be cut again at the width: the owner calls ContinueReflow
        // between its events until it returns false.
        bool Reflowing = false;
    };
    TTickDue Tick();
    // Cuts again a step of the scrollback lines a width change left waiting; returns whether
    // more wait.
    bool ContinueReflow() { return Term.ContinueReflow(ReflowCellsPerStep); }
    // All of them at once: before every line is read out (about a second a million lines).
    void FinishReflow() {
        while (ContinueReflow()) {
        }
    }
    // Typed keys are held back while above 0.
    int HoldTicks() const { return Prompts.HoldTicks(); }
    void SetHoldTicks(int ticks) { Prompts.SetHoldTicks(ticks); }
    // A command that may change the directory was sent: hold keys, list at the next prompt.
    void ExpectDirectoryChange() { Prompts.ExpectDirectoryChange(); }
    // A command that changes the directory was sent: hold keys, list at the next tick.
    void DirectoryChanged();
    // List at the next prompt.
    bool ListingWanted() const { return Prompts.ListingWanted(); }
    void SetListingWanted(bool wanted) { Prompts.SetListingWanted(wanted); }
    // List at the next tick.
    bool ListingDue() const { return ShellDir.IsDue(); }
    // A line was sent to the shell and its prompt has not come back since.
    bool CommandRunning() const { return Prompts.CommandRunning(TPromptTracking::TClock::now()); }

    // Runs command hidden until the prompt; done gets the result on the owner's thread.
    // False when it cannot start (not connected, another run going, a command sent to the
    // shell still running); done is not called.
    bool RunHidden(const std::string& command, std::function<void(const TCommandResult&)> done);
    bool IsBusy() const { return Runs.Busy(); }

    // Lists the shell's directory with a hidden run. done(listed): true when Listing()
    // and CurrentDir() were replaced. False when it cannot start; done is not called. While
    // a command sent to the shell runs, the listing is due at the prompt that ends it.
    // When the shell reported its directory at the prompt it is at (OSC 7), and nothing
    // was sent to it since, that report is the directory and pwd is not run.
    bool RefreshListing(std::function<void(bool listed)> done);
    const std::vector<TParsedEntry>& Listing() const { return ShellDir.Entries(); }
    const std::string& CurrentDir() const { return ShellDir.Dir(); }
    // The host the shell's first accepted directory report named ("" for none), which
    // later reports must name too; unset before it.
    const std::optional<std::string>& ReportingHost() const { return ShellDir.ReportingHost(); }

    void StartCapture(const std::string& file) {
        Capture.Start(file);
        Term.SetTranscribing(true);
    }
    void StopCapture() {
        Capture.Stop();
        Term.SetTranscribing(false);
    }
    bool CaptureOn() const { return Capture.On(); }

    // Who the shell user is, learned from "su" lines.
    const TSuTracking& Su() const { return Prompts.Su; }
    const TPromptMatcher& Prompt() const { return Prompts.Matcher(); }

private:
    // ITerminalEvents: replies go to the host, the rest to the listener.
    void Reply(std::string_view bytes) override;
    void Clipboard(std::string_view text) override { Listener.ClipboardWrite(text); }
    void TitleChanged(const std::string&) override { Listener.TitleChanged(); }
    void HostColumnsChanged(int columns) override { Listener.HostColumnsChanged(columns); }
    void Bell() override { Listener.Bell(); }
    void PromptSeen() override;

    void HandleConnected();
    void HandleDisconnected();
    void HandleState(int state);
    void HandleBytes(std::string&& bytes);
    void ParseSlice();
    bool ParseTurn(); // a slice; true: more is left
    void ParseAll();
    void SentToShell() { ShellDir.SentToShell(); }

    ISessionListener& Listener;
    TDispatcher Dispatcher;
    TTerminal Term;
    std::string Encoding;
    TLoginMapping Login;
    TPromptTracking Prompts;
    TReconnectPolicy Reconnects;
    TCapture Capture;
    TShellListing ShellDir;
    // Its worker is stopped (first thing in the destructor) before the fields it reports
    // into go; the roles after it use it.
    std::unique_ptr<TTerminalEngine> Engine;
    TReceiveIntake Intake;
    THiddenRuns Runs;
};

} // namespace korvane
