// Opens an authenticated SSH session for the terminal engine and the SFTP
// client: TCP (direct or through a proxy tunnel), the libssh session with
// NODELAY and no ~/.ssh/config, host key verification, then the login: public
// key (with its certificate), the keys of the agent and of ~/.ssh, password and
// keyboard-interactive, one after another as long as the server asks for more
// (AuthenticationMethods chains).
#pragma once

#include "engine/Credentials.h"
#include "engine/Dispatcher.h"
#include "engine/HostKeys.h"
#include "engine/JumpChain.h"
#include "engine/ProxyTunnel.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

// The user's home folder: $HOME, else the password database's entry.
std::string HomeFolder();

constexpr int DefaultSshPort = 22;

// Whether a keyboard-interactive prompt asks for the account's password ("Password:",
// "bob@host's password:"), which the saved password may answer; a new password, a
// one-time password or a code it must never answer.
bool IsPasswordPrompt(const TLoginPrompt& prompt);

struct TSshLoginParams {
    std::string Host;
    int Port = 22;
    std::string Login;
    // Sent once per login, when the server wants a password; methods 2 and 3: asked for
    // instead when empty.
    std::string Password;
    int Method = 1;             // 1 password, 2 public key, 3 agent and default keys
    ssh_key Key = nullptr;      // method 2: a key the caller owns (TKeyHolder::Key())
    std::string PrivateKeyText; // method 2 alternative: key text (TKeyHolder::KeyText())
    // method 3: a key file tried before the agent's keys; method 2: the file the key came
    // from, for a certificate beside it (FILE-cert.pub)
    std::string IdentityFile;
    std::string IdentityPassphrase; // its passphrase when already known
    // The ssh config's CertificateFile values as written, offered with methods 2 and 3
    std::vector<std::string> CertificateFiles;
    TProxySettings Proxy;
    // Read for the host as an alias (DefaultSshConfigFiles); empty: none are read.
    std::vector<std::string> SshConfigFiles;
    std::vector<TJumpHop> Jumps; // hops before Host, nearest first; none: a config ProxyJump
    bool FollowProxyJump = true; // false for the hops themselves
    int ViaFd = -1; // a connected socket to use instead of connecting; Open takes it over
    std::string KnownHostsFile;   // config folder's known_hosts; "" = only ~/.ssh/known_hosts
    THostKeyPrompt HostKeyPrompt; // asked on the owner's thread through Dispatcher
    TDispatcher Dispatcher;
    int TimeoutSeconds = 20;    // for the TCP/proxy connect and each SSH exchange
    bool KeepAlive = false;     // TCP keep-alive probes on the socket
    int KeepAliveSeconds = 0;   // bounds unacknowledged data (DeadLink.h)
    TSecretPrompt SecretPrompt; // passphrases, a missing password, the server's questions
    std::string Ciphers;        // preference list for both directions; "" = libssh's own order
    std::function<void()> OnAuthenticating; // worker thread: host key accepted, login starts
};

class TSshLogin {
public:
    TSshLogin() = default;
    ~TSshLogin(); // Close()
    TSshLogin(const TSshLogin&) = delete;
    TSshLogin& operator=(const TSshLogin&) = delete;

    // Blocking, for a worker thread. True when Session() is connected and
    // authenticated; otherwise ErrorCode()/ErrorText() say why and nothing is left open.
    [[nodiscard]] bool Open(const TSshLoginParams& params);

    ssh_session Session() const { return SshSession; }
    int Socket() const { return Fd; }
    int ErrorCode() const { return Code; }
    const std::string& ErrorText() const { return Text; }

    // A session channel of the open session; null when the server refused it or did not
    // answer in time (ErrorText() then says why). Blocking, on Open's thread.
    ssh_channel OpenSessionChannel();
    // The same for a channel to host:port through the server (a jump).
    ssh_channel OpenForwardChannel(const std::string& host, int port);
    // The SFTP subsystem on a new session channel, not yet initialised (sftp_init).
    sftp_session OpenSftp();

    // Thread-safe: makes a blocking Open or a blocking libssh call on the session
    // return soon with an error (the socket is shut down). Idempotent.
    void Abort();
    bool Aborted() const { return AbortRequested.load(); }

    // Disconnects and frees the session, closes the socket. Same thread as Open.
    void Close();

private:
    bool Fail(int code, const std::string& text);
    void Refused(int code, const std::string& text);
    ssh_channel OpenChannel(const std::function<int(ssh_channel)>& open);
    int ConnectSocket(const TSshLoginParams& route, std::chrono::seconds limit); // -1: failed
    bool VerifyHostKey(const TSshLoginParams& params);
    // One method's outcome; Failed: Fail() has said why and the login ends.
    enum class TAuthStep { Accepted, Partial, Denied, Failed };
    // What one login has used so far.
    struct TLoginProgress {
        std::optional<std::string> Password; // the saved password, until it was sent once
        bool KeysTried = false;
        bool KeyAccepted = false; // a key was taken, the server wants more
        bool PasswordTried = false;
        std::string Refusal; // why the last method was denied, when no other is left
    };
    bool Authenticate(const TSshLoginParams& params);
    TAuthStep AuthenticateKey(const TSshLoginParams& params);
    TAuthStep AuthenticateKeys(const TSshLoginParams& params, TLoginProgress& progress);
    TAuthStep AuthenticatePassword(const TSshLoginParams& params, TLoginProgress& progress);
    TAuthStep AuthenticateInteractive(const TSshLoginParams& params, TLoginProgress& progress);
    TAuthStep StepOf(int rc); // of a libssh userauth call; Denied is the caller's to judge
    static TSecretQuestion QuestionOf(const TSshLoginParams& params, TSecretQuestion::TKind kind);
    // Asks the owner; nullopt when cancelled, when no one can be asked, or when aborted
    // (then Aborted() is true).
    std::optional<TSecretAnswers> AskSecret(const TSshLoginParams& params,
                                            const TSecretQuestion& question);
    enum class TKeyTry { Accepted, Partial, Skipped, Failed };
    TKeyTry TryKeyFile(const TSshLoginParams& params, const std::string& file,
                       const std::string& knownPassphrase, std::string& note);
    TKeyTry TryAgent();
    int SshFailureCode() const;

    ssh_session SshSession = nullptr;
    int Fd = -1;
    int ConnectingFd = -1;             // curl's socket while the connection is made
    std::unique_ptr<TJumpChain> Chain; // the hops the session runs through
    std::mutex FdLock;                 // Abort() shuts these down while others close them
    std::atomic<bool> AbortRequested{false};
    int Code = 0;
    std::string Text;
    std::chrono::seconds Limit{20}; // for each exchange, as Open was given
};

} // namespace korvane
