// The terminal connection engine of one connection panel: Telnet or SSH2 to a
// shell, directly or through a proxy, or a local shell on a pseudo-terminal. Socket I/O runs on a
// worker thread of its own; every notification reaches the owner through its dispatcher. No
// operation waits on the network.
//
// A hidden command run ends exactly at the prompt and keeps its echo, output
// and new prompt out of the received data, so it needs no bracketing.
// Option A turns on TCP keep-alive probes; option B is the connect time-out in
// seconds (last error 10060 when the host does not answer within it).
#pragma once

#include "engine/Credentials.h"
#include "engine/Dispatcher.h"
#include "engine/EngineErrors.h"
#include "engine/ForwardRule.h"
#include "engine/ForwardStatus.h"
#include "engine/HostKeys.h"
#include "engine/JumpChain.h"
#include "engine/ProxyTunnel.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace korvane {

class TKeyHolder;

enum TEngineProtocol : int {
    ProtocolTelnet = 1,
    ProtocolSSH1 = 2,
    ProtocolSSH2 = 3,
    ProtocolSSHAuto = 4,
    ProtocolLocalShell = 5 // the user's shell on a local pseudo-terminal; no host, no login
};
enum TEngineState : int {
    StateIdle = 0,
    StateConnecting = 1,
    StateAuthenticating = 2,
    StateConnected = 3
};

// Notifications, each run on the owner's thread through the dispatcher. An
// exception thrown by a handler is caught and ignored by the engine.
struct TTerminalEngineSink {
    std::function<void()> OnConnected;
    std::function<void()> OnDisconnected; // LastError() tells why (0: closed normally)
    std::function<void(size_t waiting)> OnDataReceived; // bytes ReceiveAll() takes now
    std::function<void(int state)> OnStateChanged;
    THostKeyPrompt OnHostKey; // an unknown SSH host key; unset: refused
    TSecretPrompt OnSecret;   // passphrases, passwords, the server's questions; unset: none
    // Instead of OnDataReceived, when set: the notification carries every waiting byte,
    // in one trip. The buffer is the owner's to keep until its bytes are used, then
    // GiveBack; until then they count against the flow-control window, so an owner that
    // falls behind slows the sender as one that leaves them waiting does.
    std::function<void(std::string&& bytes)> OnBytes;
};

struct TCommandResult {
    int ErrorCode = 0; // 0, ErrorTimedOut, or why the connection ended
    std::string ErrorText;
    // Echo line, output, prompt line as plain text: control sequences and
    // carriage returns removed, lines end in "\n".
    std::string Output;
};
using TCommandCompletion = std::function<void(const TCommandResult&)>;

class TTerminalEngine {
public:
    explicit TTerminalEngine(TDispatcher dispatcher);
    ~TTerminalEngine(); // ends the connection without waiting for the server
    TTerminalEngine(const TTerminalEngine&) = delete;
    TTerminalEngine& operator=(const TTerminalEngine&) = delete;

    void SetSink(TTerminalEngineSink sink);

    void SetLogin(const std::string& login) { Login = login; }
    const std::string& GetLogin() const { return Login; }
    void SetPassword(const std::string& password) { Password = password; }
    const std::string& GetPassword() const { return Password; }
    // 1 password, 2 public key, 3 agent and default keys (then the password)
    void SetMethod(int method) { Method = method; }
    int GetMethod() const { return Method; }
    void SetKeyHolder(TKeyHolder* holder) { KeyHolder = holder; } // not owned
    TKeyHolder* GetKeyHolder() const { return KeyHolder; }
    // Method 3: a key file tried before the agent's keys, and its passphrase if known.
    void SetIdentityFile(const std::string& file, const std::string& passphrase = {}) {
        IdentityFile = file;
        IdentityPassphrase = passphrase;
    }
    void SetTerminalType(const std::string& type) { TerminalType = type; }
    const std::string& GetTerminalType() const { return TerminalType; }
    void SetProxyKind(int kind) { Proxy.Kind = kind; } // TProxyKind
    void SetProxyHost(const std::string& host) { Proxy.Host = host; }
    void SetProxyPort(int port) { Proxy.Port = port; }
    void SetProxyLogin(const std::string& login) { Proxy.Login = login; }
    void SetProxyPassword(const std::string& password) { Proxy.Password = password; }
    const TProxySettings& GetProxy() const { return Proxy; }
    // Telnet only: ask for BINARY in both directions (8-bit legacy encodings).
    void SetBinary(bool binary) { Binary = binary; }
    // SSH: send our LANG and LC_* (off for a host of a legacy encoding).
    void SetSendLocale(bool send) { SendLocale = send; }
    // SSH: the connection's own variables, "NAME=VALUE ..." (SshEnvironment.h).
    void SetEnvironment(const std::string& list) { Environment = list; }
    // SSH: port forwards of the connection (ForwardRule.h); the ssh config's come after.
    void SetForwards(std::vector<TForwardRule> forwards) { Forwards = std::move(forwards); }
    // SSH: lend the local agent ($SSH_AUTH_SOCK) to the server while connected; a
    // ForwardAgent yes of the ssh config turns it on as well.
    void SetForwardAgent(bool on) { ForwardAgent = on; }
    // SSH: X11 programs on the server show on this machine's DISPLAY, untrusted; a
    // ForwardX11 yes of the ssh config turns it on as well.
    void SetForwardX11(bool on) { ForwardX11 = on; }
    // TCP keep-alive probes on the connection's socket.
    void SetTcpKeepAlive(bool on) { KeepAlive = on; }
    bool TcpKeepAlive() const { return KeepAlive; }
    // SSH: config files read for the host as an alias (DefaultSshConfigFiles); none by default.
    void SetSshConfigFiles(std::vector<std::string> files) { SshConfigFiles = std::move(files); }
    // SSH: jump hosts before the host, nearest first; none: a ProxyJump of the config files.
    void SetJumpHosts(std::vector<TJumpHop> hops) { Jumps = std::move(hops); }
    // Keep-alive while idle (SSH_MSG_IGNORE, or TCP probes for Telnet); 0 turns it off.
    void SetKeepAliveSeconds(int seconds) { KeepAliveSeconds = seconds; }
    int KeepAliveInterval() const { return KeepAliveSeconds; }
    // How long connecting may take before it fails.
    void SetConnectTimeout(int seconds) { ConnectTimeoutSeconds = seconds; }
    int ConnectTimeout() const { return ConnectTimeoutSeconds; }
    // The config folder's known_hosts (read, and appended to on "accept and remember";
    // without one, an accepted key holds for this connection only).
    void SetKnownHostsFile(const std::string& file) { KnownHostsFile = file; }

    // Starts connecting and returns at once; the outcome comes by notification.
    // Throws TEngineError for SSH1, bad settings, or when not idle.
    void Connect(const std::string& host, int port, int protocol);

    // Sent as pty size or NAWS, now when connected, else at the next connect.
    void SetRows(int rows);
    void SetColumns(int columns);
    int Rows() const { return RowCount; }
    int Columns() const { return ColumnCount; }

    // Queues bytes for the worker unchanged. Throws TEngineError when idle.
    void Send(std::string_view bytes);
    // Takes every received byte that is waiting; never waits.
    std::string ReceiveAll();
    // Takes at most count of them.
    std::string Receive(size_t count);
    size_t Waiting() const;
    size_t PeakWaiting() const; // most bytes ever waiting at once (flow-control check)
    // A buffer ReceiveAll() returned or OnBytes delivered, taken back once its bytes are
    // used (unchanged, for the flow control): the next flood's bytes are read into it
    // instead of into fresh memory. One is kept, until DropSpare().
    void GiveBack(std::string&& buffer);
    void DropSpare();

    // Sends command and collects the host's answer until its last line (as plain
    // text) matches expect (static text, or "regex:" + PCRE2 pattern); completion runs on the
    // owner's thread. None of it reaches OnDataReceived, unless it times out
    // after waitSeconds: then what came is handed on as received data and the
    // completion gets ErrorTimedOut. Throws TEngineError when not connected, when
    // a run is already going on, or for a bad pattern.
    void RunCommand(const std::string& command, const std::string& expect, int waitSeconds,
                    TCommandCompletion completion);
    bool CommandRunning() const;

    // SSH, while connected: starts one more port forward, or closes one (ForwardStatus's
    // Id), on the worker; neither touches SetForwards's list. Throws TEngineError when
    // not connected.
    void AddForward(const TForwardRule& spec);
    void CloseForward(int id);
    // The forwards of the connection as the worker last published them (a few times a
    // second, and at once after a change); none when not connected. Never waits.
    std::vector<TForwardStatus> ForwardStatus() const;

    // Ends the connection; the disconnected notification follows (nothing when idle).
    void Disconnect(bool = true);

    int State() const;
    std::string StateText(int state) const;
    int LastError() const;
    std::string ErrorText(int code) const; // the last error's own text for its code

    struct TOwnerSide;
    struct TConnection;

private:
    void Join();

    std::shared_ptr<TOwnerSide> Owner;
    std::shared_ptr<TConnection> Current;
    std::thread Worker;

    std::string Login, Password, TerminalType = "vt100", KnownHostsFile;
    std::string IdentityFile, IdentityPassphrase, Environment;
    std::vector<std::string> SshConfigFiles;
    std::vector<TJumpHop> Jumps;
    std::vector<TForwardRule> Forwards;
    int KeepAliveSeconds = 0;
    int Method = 1;
    TKeyHolder* KeyHolder = nullptr;
    TProxySettings Proxy;
    bool KeepAlive = false;
    bool ForwardAgent = false;
    bool ForwardX11 = false;
    bool Binary = false;
    bool SendLocale = true;
    int ConnectTimeoutSeconds = 20;
    int RowCount = 24, ColumnCount = 80;
};

} // namespace korvane
