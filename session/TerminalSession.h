// One terminal session: the engine connection, the terminal it feeds, the capture log,
// prompt recognition, "su" tracking, hidden command runs and the File View's listing.
// Engine notifications arrive through the owner's dispatcher; the session takes every
// waiting byte at once, parses it a slice per turn of the owner's loop and tells its
// listener what changed. Nothing here asks the user.
#pragma once

#include "engine/HostKeys.h"
#include "engine/SshLogin.h"
#include "engine/TerminalEngine.h"
#include "session/DisconnectRules.h"
#include "session/FileViewListing.h"
#include "session/PromptMatcher.h"
#include "session/SuTracking.h"
#include "terminal/Terminal.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

class TKeyHolder;
class TSSHConnection;
class TSSHConnectionList;

// What one fetch of received bytes did.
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
    // outcome.Question is the owner's to ask (yes: SetReconnectDue).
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
};

// The settings a connection is opened with, beside the connection record.
struct TSessionOptions {
    TProxySettings Proxy;
    // Where a jump host given by name is looked up; null: names are host names.
    const TSSHConnectionList* SavedConnections = nullptr;
};

class TTerminalSession {
public:
    // Keys are held back for this many ticks after a "cd " command.
    static constexpr int HoldTicksAfterCd = 2;
    // Seconds a hidden command may take before it counts as failed.
    static constexpr int HiddenRunSeconds = 4;
    // The owner's tick comes every 500 ms; reconnect waits are counted in ticks.
    static constexpr int TicksPerSecond = 2;
    // The engine's connect time-out in seconds (option A, TCP probes, stays off).
    static constexpr int ConnectTimeoutSeconds = 20;
    // After a quiet tick that followed at least this much output, the memory freed by the
    // flood goes back to the system: the allocator keeps it otherwise.
    static constexpr size_t TrimAfterBytes = 4 * 1024 * 1024;
    // Received bytes are taken at once but parsed this many at a time, the tabs of one
    // owner taking turns (TParseTurns): a key typed in any tab waits for one slice.
    static constexpr size_t ParseSliceBytes = 32 * 1024;

    TTerminalSession(TDispatcher dispatcher, ISessionListener& listener);
    ~TTerminalSession(); // ends the connection without waiting for the server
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
    bool Retrying() const { return Backoff.Running(); }
    // The user's Reconnect: one automatic reconnect is allowed.
    void Reconnect();
    bool UserDisconnected() const { return UserDisconnect; }
    int ReconnectsLeft() const { return ReconnectBudget; }
    // The connection was ever opened (a prompt to expect is known).
    bool Opened() const { return !ExpectValue.empty(); }
    int State() const;
    std::string StateText() const;
    // The protocol of the last Connect (TEngineProtocol), 0 before it.
    int Protocol() const { return ConnectedProtocol; }
    // The login of the last Connect, for a second session beside this one (file
    // transfers): the same host, proxy and credentials, and the host key this
    // session accepted accepted again without a question; any other key refused.
    TSshLoginParams SameLogin() const;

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
    // A character the user typed: watched for an "su" password, then sent.
    void SendTyped(char ch);
    // The text left of the cursor when Enter is typed on a prompt line.
    void TrackCommandLine(const std::string& line);
    // Takes every waiting byte into the terminal (the engine's data notification does this).
    TReceived Receive();
    // Received bytes not yet taken.
    size_t Waiting() const;

    // What the 500 ms tick found due.
    struct TTickDue {
        bool Reconnect = false; // the owner opens the connection again
        bool Listing = false;   // the owner lists the directory
    };
    TTickDue Tick();
    // Typed keys are held back while above 0.
    int HoldTicks() const { return HoldTickCount; }
    void SetHoldTicks(int ticks) { HoldTickCount = ticks; }
    // A command that may change the directory was sent: hold keys, list at the next prompt.
    void ExpectDirectoryChange();
    // List at the next prompt.
    bool ListingWanted() const { return WantListing; }
    void SetListingWanted(bool wanted) { WantListing = wanted; }
    // List at the next tick.
    bool ListingDue() const { return RefreshDue; }
    void SetListingDue() { RefreshDue = true; }
    // The user said yes to the reconnect question.
    void SetReconnectDue() { ReconnectDue = true; }

    // Runs command hidden until the prompt; done gets the result on the owner's thread.
    // False when it cannot start (not connected, another run going); done is not called.
    bool RunHidden(const std::string& command, std::function<void(const TCommandResult&)> done);
    bool IsBusy() const { return Busy; }

    // Lists the shell's directory with a hidden run. done(listed): true when Listing()
    // and CurrentDir() were replaced. False when it cannot start; done is not called.
    // When the shell reported its directory at the prompt it is at (OSC 7), and nothing
    // was sent to it since, that report is the directory and pwd is not run.
    bool RefreshListing(std::function<void(bool listed)> done);
    const std::vector<TParsedEntry>& Listing() const { return Entries; }
    const std::string& CurrentDir() const { return Dir; }
    // The host the shell's first accepted directory report named ("" for none), which
    // later reports must name too; unset before it.
    const std::optional<std::string>& ReportingHost() const { return ShellHost; }

    void StartCapture(const std::string& file);
    void StopCapture() { Capturing = false; }
    bool CaptureOn() const { return Capturing; }

    TSuTracking Su; // who the shell user is, learned from "su" lines
    const TPromptMatcher& Prompt() const { return PromptRegex; }

private:
    void HandleConnected();
    void HandleDisconnected();
    void HandleState(int state);
    void WriteAndTell(const std::string& text);
    void ParseSlice();
    bool ParseTurn(); // a slice, or the engine's next bytes; true: more is left
    void ParseAll();
    void TakeDirectoryReport(); // at a prompt
    void SentToShell();

    ISessionListener& Listener;
    std::unique_ptr<TKeyHolder> KeyHolder;
    TTerminal Term;
    TPromptMatcher PromptRegex;
    std::string ExpectValue;
    std::string Encoding;
    std::string Host;
    int Port = 0;
    int ConnectedProtocol = 0;
    TProxySettings Proxy;
    std::string KnownHosts;
    // SHA256 fingerprints the user accepted for this session: the host's and its hops'.
    std::vector<std::string> AcceptedHostKeys;
    std::vector<TJumpHop> JumpHops;
    std::vector<std::string> LoginConfigFiles;
    // The agent method's configured key; public key login: the key's file (certificate)
    std::string IdentityFile, IdentityPassphrase;
    bool AutoReconnect = false;
    bool UserDisconnect = false;
    bool ReconnectDue = false;
    int ReconnectBudget = 0;
    TReconnectBackoff Backoff;
    std::optional<std::vector<std::string>> ConfigFiles; // unset: the default files
    int RetryTicks = 0;                                  // ticks until the next automatic reconnect
    bool EverConnected = false;                          // since the user last disconnected
    bool WantListing = false;
    bool RefreshDue = false;
    int HoldTickCount = 0;
    size_t BytesSinceTrim = 0;
    bool ReceivedSinceTick = false;
    TDispatcher Dispatcher;
    std::string Unparsed; // taken from the engine, from UnparsedAt on not yet parsed
    size_t UnparsedAt = 0;
    bool PromptDue = false; // the last chunk ended in a prompt: mark it once parsed
    bool Busy = false;
    std::vector<TParsedEntry> Entries;
    std::string Dir;
    // Directory reports (OSC 7): the count the terminal had when last looked at, the
    // latest report since keys were sent (taken at the prompt), the host of the first
    // accepted one, and whether the shell's directory is the one it reported.
    unsigned SeenReports = 0;
    std::optional<std::string> PendingReport;
    std::optional<std::string> ShellHost;
    bool DirReported = false;
    bool Capturing = false;
    std::string CaptureFile;
    std::string Transcript;
    // Last: its worker is stopped before the fields it reports into go.
    std::unique_ptr<TTerminalEngine> Engine;
};

} // namespace korvane
