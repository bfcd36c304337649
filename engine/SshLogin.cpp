/*
 * Opens an SSH session over a socket connected here, checks the server's host key, logs in, and
 * then opens channels and SFTP on that session. Open resets the object, sets the libssh options
 * from the ssh config files and the connection's own fields, and gets a descriptor from
 * ConnectSocket (the caller's, a jump chain's or a tunnel's). It then runs ssh_connect,
 * VerifyHostKey and Authenticate in that order. Fail records a code and text and closes
 * everything, while Refused only records them. FdLock guards Fd, ConnectingFd and Chain, so Abort
 * can shut down a socket while Open is blocked on it.
 */
#include "engine/SshLogin.h"

#include "config/AtomicFile.h"
#include "engine/DeadLink.h"
#include "engine/EngineErrors.h"
#include "engine/OwnerQuestion.h"
#include "engine/SshConfig.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvane {
namespace {

// Splits the duration into libssh's two fields: 2500 ms gives 2 s and 500000 µs. A zero duration
// becomes 1 ms, so a spent deadline still sets a small non-zero timeout.
void SetTimeout(ssh_session session, std::chrono::milliseconds timeout) {
    long seconds = static_cast<long>(timeout.count() / 1000);
    long usec = static_cast<long>(timeout.count() % 1000) * 1000;
    if (seconds == 0 && usec == 0) usec = 1000;
    ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &seconds);
    ssh_options_set(session, SSH_OPTIONS_TIMEOUT_USEC, &usec);
}

} // namespace

// Falls back from a set, non-empty HOME to the password database entry of the real user, and at
// last to the current directory.
std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (passwd* entry = ::getpwuid(::getuid())) return entry->pw_dir;
    return ".";
}

// Close disconnects and frees the session and closes any descriptor still held.
TSshLogin::~TSshLogin() {
    Close();
}

// Returns false so callers can end with `return Fail(...)`. Because it closes, SshSession is null
// afterwards, and later calls must cope with that.
bool TSshLogin::Fail(int code, const std::string& text) {
    Code = code;
    Text = text;
    Close();
    return false;
}

// The flag is set before the lock is taken. Code that stores a descriptor under the lock checks it
// afterwards, so an abort that lands between the two still shuts the new socket. shutdown, not
// close, wakes blocked reads and connects without freeing a descriptor number another thread may
// still be using.
void TSshLogin::Abort() {
    AbortRequested = true;
    std::lock_guard lock(FdLock);
    if (Chain) Chain->Abort();
    if (Fd >= 0) ::shutdown(Fd, SHUT_RDWR);
    if (ConnectingFd >= 0) ::shutdown(ConnectingFd, SHUT_RDWR);
}

// Safe to call twice: each part is reset to null or -1 after it is freed.
void TSshLogin::Close() {
    if (SshSession) {
        if (ssh_is_connected(SshSession)) ssh_disconnect(SshSession);
        ssh_free(SshSession);
        SshSession = nullptr;
    }
    // The chain is taken out under the lock but destroyed outside it, so Abort never reaches a
    // chain being torn down.
    std::unique_ptr<TJumpChain> chain;
    {
        std::lock_guard lock(FdLock);
        if (Fd >= 0) ::close(Fd); // libssh does not close a descriptor it was given
        Fd = -1;
        chain.swap(Chain);
    }
    chain.reset(); // after the session that ran over it
}

// Classifies by searching libssh's error text, with an abort taking precedence: "Socket error"
// gives ErrorConnectionLost, and any text with "timeout" gives ErrorTimedOut.
int TSshLogin::SshFailureCode() const {
    if (AbortRequested) return ErrorCancelled;
    std::string error = SshSession ? ssh_get_error(SshSession) : "";
    if (error.find("Timeout") != std::string::npos || error.find("timeout") != std::string::npos)
        return ErrorTimedOut;
    if (error.find("disconnected") != std::string::npos ||
        error.find("Socket error") != std::string::npos ||
        error.find("closed") != std::string::npos)
        return ErrorConnectionLost;
    return ErrorProtocol;
}

bool TSshLogin::Open(const TSshLoginParams& params) {
    // A reused object starts from a closed, error-free state.
    Close();
    Code = ErrorNone;
    Text.clear();
    // A caller's descriptor is taken over here, so Close will close it. An abort that came first
    // shuts it at once.
    if (params.ViaFd >= 0) {
        std::lock_guard lock(FdLock);
        Fd = params.ViaFd;
        if (AbortRequested) ::shutdown(Fd, SHUT_RDWR);
    }
    // At least one second: a TimeoutSeconds of 0 or less gives 1 s.
    const auto limit = std::chrono::seconds(std::max(1, params.TimeoutSeconds));
    Limit = limit;
    const auto deadline = std::chrono::steady_clock::now() + limit;

    SshSession = ssh_new();
    if (!SshSession) return Fail(ErrorProtocol, "Cannot create an SSH session.");
    int processConfig = 0, nodelay = 1;
    // libssh must not read the ssh config on its own; ApplySshConfig reads the given files
    // instead.
    ssh_options_set(SshSession, SSH_OPTIONS_PROCESS_CONFIG, &processConfig);
    if (ssh_options_set(SshSession, SSH_OPTIONS_HOST, params.Host.c_str()) != SSH_OK)
        return Fail(ErrorInvalidArgument, "Invalid host name \"" + params.Host + "\".");
    const bool useConfig = !params.SshConfigFiles.empty();
    SetTimeout(SshSession, limit); // a ConnectTimeout line replaces it
    if (useConfig) ApplySshConfig(SshSession, params.SshConfigFiles);
    // The connection's own fields win over the files; the default port gives way to a
    // Port line.
    if (!params.Login.empty()) ssh_options_set(SshSession, SSH_OPTIONS_USER, params.Login.c_str());
    // With config files and the default port, the port from the config (or its own default) is
    // kept.
    if (!useConfig || params.Port != DefaultSshPort) {
        int port = params.Port;
        ssh_options_set(SshSession, SSH_OPTIONS_PORT, &port);
    }
    // route is what the connection really uses. With a config, host, port and user come from the
    // resolved config, and the identity file only when none was given.
    TSshLoginParams route = params;
    if (useConfig) {
        const TSshHostConfig c = HostConfigOf(SshSession);
        route.Host = c.HostName;
        route.Port = c.Port;
        route.Login = c.User;
        if (route.IdentityFile.empty()) route.IdentityFile = c.IdentityFile;
        // We connect the socket ourselves: libssh must never run a proxy command.
        ssh_options_set(SshSession, SSH_OPTIONS_PROXYCOMMAND, "none");
        if (!c.ProxyCommand.empty())
            return Fail(ErrorInvalidArgument, "The ssh config gives " + params.Host +
                                                  " a ProxyCommand, which is not run here; "
                                                  "use ProxyJump or a proxy of the settings.");
        // Given jumps win; ProxyJump from the config is used only when the caller allows it.
        if (route.Jumps.empty() && params.FollowProxyJump && !c.ProxyJump.empty()) {
            std::string error;
            if (!ParseJumpList(c.ProxyJump, route.Jumps, error))
                return Fail(ErrorInvalidArgument,
                            "ProxyJump of " + params.Host + ": " + error + ".");
        }
    }

    if (!params.Ciphers.empty()) {
        ssh_options_set(SshSession, SSH_OPTIONS_CIPHERS_C_S, params.Ciphers.c_str());
        ssh_options_set(SshSession, SSH_OPTIONS_CIPHERS_S_C, params.Ciphers.c_str());
    }

    // ConnectSocket has already called Fail on a negative result.
    const int fd = ConnectSocket(route, limit);
    if (fd < 0) return false;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (params.KeepAlive) ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    BoundDeadLink(fd, params.KeepAliveSeconds, false); // the worker sends the keep-alives

    int sessionFd = fd;
    // libssh is handed the descriptor as is, so Close closes it.
    ssh_options_set(SshSession, SSH_OPTIONS_FD, &sessionFd);
    ssh_options_set(SshSession, SSH_OPTIONS_NODELAY, &nodelay);
    std::string userFile = HomeFolder() + "/.ssh/known_hosts";
    // Without a KnownHostsFile, ~/.ssh/known_hosts is the only file read.
    if (params.KnownHostsFile.empty()) {
        ssh_options_set(SshSession, SSH_OPTIONS_KNOWNHOSTS, userFile.c_str());
    } else {
        // Both files are read; libssh writes nothing (we append ourselves, atomically).
        ssh_options_set(SshSession, SSH_OPTIONS_KNOWNHOSTS, params.KnownHostsFile.c_str());
        ssh_options_set(SshSession, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, userFile.c_str());
    }
    // Without a config, the timeout shrinks to what is left of the deadline, so connecting and the
    // handshake together stay within the limit.
    if (!useConfig)
        SetTimeout(SshSession, std::chrono::duration_cast<std::chrono::milliseconds>(
                                   deadline - std::chrono::steady_clock::now()));

    if (ssh_connect(SshSession) != SSH_OK) {
        // Past the deadline the failure counts as a timeout, whatever libssh's text says.
        int code = std::chrono::steady_clock::now() >= deadline ? ErrorTimedOut : SshFailureCode();
        return Fail(code, code == ErrorTimedOut
                              ? EngineErrorText(ErrorTimedOut)
                              : std::string("SSH connection failed: ") + ssh_get_error(SshSession));
    }
    if (!VerifyHostKey(route)) return false;
    if (params.OnAuthenticating) params.OnAuthenticating();
    // The full limit is restored for the login, since the host key prompt may have used up the
    // deadline.
    if (!useConfig) SetTimeout(SshSession, limit);
    return Authenticate(route);
}

// Unlike Fail, keeps the session: the caller decides what becomes of it.
void TSshLogin::Refused(int code, const std::string& text) {
    Code = code;
    Text = text;
}

ssh_channel TSshLogin::OpenChannel(const std::function<int(ssh_channel)>& open) {
    ssh_channel channel = SshSession ? ssh_channel_new(SshSession) : nullptr;
    if (!channel) {
        Refused(ErrorProtocol, "Cannot open a channel.");
        return nullptr;
    }
    // Right after the login a server may have sent something we do not answer (OpenSSH's
    // host key list). Its reply to the open then waits in its kernel for our ACK of that
    // (Nagle's rule), and ours for the delayed-ACK timer: 40 ms on Linux. So the open runs
    // without blocking, and what comes in meanwhile is acknowledged at once.
    ssh_set_blocking(SshSession, 0);
    // Limit is the per-operation limit stored by Open.
    const auto deadline = std::chrono::steady_clock::now() + Limit;
    int rc;
    // TCP_QUICKACK is set again on each round because Linux does not keep it on.
    while ((rc = open(channel)) == SSH_AGAIN) {
        int one = 1;
        ::setsockopt(ssh_get_fd(SshSession), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd socket{ssh_get_fd(SshSession), POLLIN, 0};
        const int ready = ::poll(&socket, 1, int(left.count()));
        // An interrupted poll is retried. A timeout or another poll error leaves rc at SSH_AGAIN,
        // which is reported as a timeout.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
    }
    // Blocking mode is restored on every path before the result is judged.
    ssh_set_blocking(SshSession, 1);
    if (rc == SSH_OK) return channel;
    Refused(rc == SSH_AGAIN ? ErrorTimedOut : SshFailureCode(),
            rc == SSH_AGAIN ? EngineErrorText(ErrorTimedOut) : ssh_get_error(SshSession));
    ssh_channel_free(channel);
    return nullptr;
}

ssh_channel TSshLogin::OpenSessionChannel() {
    ssh_channel channel = OpenChannel(ssh_channel_open_session);
    // The libssh text gets a prefix. Code and the session stay as OpenChannel left them.
    if (!channel) Text = "Cannot open a session channel: " + Text;
    return channel;
}

ssh_channel TSshLogin::OpenForwardChannel(const std::string& host, int port) {
    return OpenChannel([&](ssh_channel channel) {
        return ssh_channel_open_forward(channel, host.c_str(), port, "127.0.0.1", 0);
    });
}

sftp_session TSshLogin::OpenSftp() {
    ssh_channel channel = OpenSessionChannel();
    if (!channel) return nullptr;
    // On this and the next failure the channel is freed here, and the session stays open for other
    // channels.
    if (ssh_channel_request_sftp(channel) != SSH_OK) {
        Refused(ErrorProtocol,
                std::string("The server offers no SFTP service: ") + ssh_get_error(SshSession));
        ssh_channel_free(channel);
        return nullptr;
    }
    sftp_session sftp = sftp_new_channel(SshSession, channel);
    if (!sftp) {
        Refused(ErrorProtocol, "Cannot start SFTP.");
        ssh_channel_free(channel);
    }
    return sftp;
}

int TSshLogin::ConnectSocket(const TSshLoginParams& route, std::chrono::seconds limit) {
    // A descriptor from the caller, stored by Open, is used without any connect.
    if (Fd >= 0) return Fd; // given by the caller
    if (!route.Jumps.empty()) {
        // The chain is stored under the lock before it connects, so Abort can reach it during
        // Open. opening stays usable because Chain owns the object.
        auto chain = std::make_unique<TJumpChain>();
        TJumpChain* opening = chain.get();
        {
            std::lock_guard lock(FdLock);
            Chain = std::move(chain);
            // An abort that came before the chain was stored would have missed it.
            if (AbortRequested) Chain->Abort();
        }
        const int fd = opening->Open(route.Jumps, route, route.Host, route.Port);
        if (fd < 0) {
            Fail(opening->ErrorCode, opening->ErrorText);
            return -1;
        }
        std::lock_guard lock(FdLock);
        Fd = fd;
        if (AbortRequested) ::shutdown(Fd, SHUT_RDWR);
        return Fd;
    }
    TTunnel tunnel = OpenTunnel(route.Host, route.Port, route.Proxy,
                                static_cast<int>(std::chrono::milliseconds(limit).count()),
                                AbortRequested, [this](int fd) {
                                    std::lock_guard lock(FdLock);
                                    ConnectingFd = fd;
                                    // The callback reports each descriptor being connected, and -1
                                    // clears it, so Abort can shut a connect that is still
                                    // pending.
                                    if (fd >= 0 && AbortRequested) ::shutdown(fd, SHUT_RDWR);
                                });
    if (tunnel.Fd < 0) {
        Fail(tunnel.ErrorCode, tunnel.ErrorText);
        return -1;
    }
    std::lock_guard lock(FdLock);
    Fd = tunnel.Fd;
    if (AbortRequested) ::shutdown(Fd, SHUT_RDWR);
    return Fd;
}

bool TSshLogin::VerifyHostKey(const TSshLoginParams& params) {
    ssh_key serverKey = nullptr;
    // The fingerprint is computed before the known-hosts check so every message below can name the
    // key.
    if (ssh_get_server_publickey(SshSession, &serverKey) != SSH_OK)
        return Fail(ErrorProtocol, "The server sent no host key.");
    std::unique_ptr<ssh_key_struct, decltype(&ssh_key_free)> key(serverKey, ssh_key_free);
    unsigned char* hash = nullptr;
    size_t hashLength = 0;
    if (ssh_get_publickey_hash(serverKey, SSH_PUBLICKEY_HASH_SHA256, &hash, &hashLength) != 0)
        return Fail(ErrorProtocol, "Cannot fingerprint the host key.");
    char* printable = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hashLength);
    ssh_clean_pubkey_hash(&hash);
    THostKeyQuestion question{params.Host, params.Port,
                              ssh_key_type_to_char(ssh_key_type(serverKey)),
                              printable ? printable : ""};
    ssh_string_free_char(printable);

    // A matching entry accepts the key. A changed key or one of another type is refused outright,
    // with no question to the owner.
    switch (ssh_session_is_known_server(SshSession)) {
    case SSH_KNOWN_HOSTS_OK:
        return true;
    case SSH_KNOWN_HOSTS_CHANGED:
        return Fail(ErrorHostKeyChanged,
                    "The host key of " + params.Host + " has changed (now " + question.KeyType +
                        " " + question.FingerprintSHA256 +
                        "). The connection was refused: the server may be an impostor.");
    case SSH_KNOWN_HOSTS_OTHER:
        return Fail(ErrorHostKeyChanged, "The host key of " + params.Host +
                                             " is of another type (" + question.KeyType +
                                             ") than the one stored. The connection was refused.");
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND:
        break; // a new host: ask the owner
    default:
        return Fail(ErrorProtocol,
                    std::string("Cannot check the host key: ") + ssh_get_error(SshSession));
    }

    // With no prompt set, an unknown host is refused.
    THostKeyAnswer answer = THostKeyAnswer::Refuse;
    if (params.HostKeyPrompt) {
        auto given = AskOwner<THostKeyAnswer>(
            params.Dispatcher, AbortRequested,
            [prompt = params.HostKeyPrompt, question] { return prompt(question); });
        // An empty answer with an abort pending is a cancellation; without one it refuses.
        if (!given && AbortRequested) return Fail(ErrorCancelled, EngineErrorText(ErrorCancelled));
        answer = given.value_or(THostKeyAnswer::Refuse); // a failing prompt refuses the key
    }
    if (answer == THostKeyAnswer::Refuse)
        return Fail(ErrorHostKeyRefused, "The host key of " + params.Host + " (" +
                                             question.KeyType + " " + question.FingerprintSHA256 +
                                             ") was not accepted.");
    // Without a KnownHostsFile, AcceptAndRemember accepts for this session only, since libssh
    // writes nothing itself.
    if (answer == THostKeyAnswer::AcceptAndRemember && !params.KnownHostsFile.empty()) {
        char* entry = nullptr;
        if (ssh_session_export_known_hosts_entry(SshSession, &entry) != SSH_OK)
            return Fail(ErrorProtocol, "Cannot record the host key.");
        std::string line = entry;
        ssh_string_free_char(entry);
        try {
            std::string known;
            (void)ReadWholeFile(params.KnownHostsFile, known);
            // The new entry always starts a line of its own. The whole file is then rewritten with
            // mode 0600.
            if (!known.empty() && known.back() != '\n') known += '\n';
            WriteFileAtomically(params.KnownHostsFile, known + line, 0600);
        } catch (const TFileError& e) {
            return Fail(ErrorProtocol, std::string("Cannot record the host key: ") + e.what());
        }
    }
    return true;
}

// Any code other than success, partial or denied, such as SSH_AUTH_ERROR or SSH_AUTH_AGAIN, fails
// and closes the login.
TSshLogin::TAuthStep TSshLogin::StepOf(int rc) {
    switch (rc) {
    case SSH_AUTH_SUCCESS:
        return TAuthStep::Accepted;
    case SSH_AUTH_PARTIAL:
        return TAuthStep::Partial;
    case SSH_AUTH_DENIED:
        return TAuthStep::Denied;
    default:
        Fail(SshFailureCode(), std::string("SSH login failed: ") + ssh_get_error(SshSession));
        return TAuthStep::Failed;
    }
}

TSecretQuestion TSshLogin::QuestionOf(const TSshLoginParams& params, TSecretQuestion::TKind kind) {
    TSecretQuestion question;
    question.Kind = kind;
    question.Host = params.Host;
    question.Port = params.Port;
    question.Login = params.Login;
    return question;
}

// Gives nothing when no prompt is set, when AskOwner returns nothing, or when the prompt gives no
// answers. The outer optional comes from AskOwner, the inner one from the prompt.
std::optional<TSecretAnswers> TSshLogin::AskSecret(const TSshLoginParams& params,
                                                   const TSecretQuestion& question) {
    if (!params.SecretPrompt) return std::nullopt;
    auto given = AskOwner<std::optional<TSecretAnswers>>(
        params.Dispatcher, AbortRequested,
        [prompt = params.SecretPrompt, question] { return prompt(question); });
    if (!given || !*given) return std::nullopt;
    return std::move(**given);
}

// Each method the server still names is tried in turn: a key first (the user chose one),
// then a password, then the server's own questions. Partial success means the server
// wants another method as well (AuthenticationMethods "publickey,password").
bool TSshLogin::Authenticate(const TSshLoginParams& params) {
    // The "none" request also fetches the server's method list that ssh_userauth_list reads below.
    const int none = ssh_userauth_none(SshSession, nullptr);
    if (none == SSH_AUTH_SUCCESS) return true;
    if (none == SSH_AUTH_ERROR)
        return Fail(SshFailureCode(),
                    std::string("SSH login failed: ") + ssh_get_error(SshSession));
    TLoginProgress progress;
    // The password login's password is the user's choice, even empty; the others use a
    // saved one only when there is one.
    if (params.Method == 1 || !params.Password.empty()) progress.Password = params.Password;
    // The server ends the login after its own count of failures (MaxAuthTries); this
    // only bounds a server that never does.
    constexpr int MaxSteps = 32;
    for (int step = 0; step < MaxSteps; ++step) {
        const int methods = ssh_userauth_list(SshSession, nullptr);
        TAuthStep result;
        // Keys and the password are tried at most once per login. Keyboard-interactive may repeat
        // until the step bound.
        if ((methods & SSH_AUTH_METHOD_PUBLICKEY) && params.Method != 1 && !progress.KeysTried) {
            progress.KeysTried = true;
            result =
                params.Method == 2 ? AuthenticateKey(params) : AuthenticateKeys(params, progress);
            // A partly accepted key is recorded in progress for the later methods.
            if (result == TAuthStep::Partial) progress.KeyAccepted = true;
        } else if ((methods & SSH_AUTH_METHOD_PASSWORD) && !progress.PasswordTried) {
            progress.PasswordTried = true;
            result = AuthenticatePassword(params, progress);
        } else if (methods & SSH_AUTH_METHOD_INTERACTIVE) {
            result = AuthenticateInteractive(params, progress);
        } else {
            // When keys were refused, that refusal is the clearer message, so it comes first.
            if (!progress.Refusal.empty()) return Fail(ErrorAuthentication, progress.Refusal);
            if (methods & SSH_AUTH_METHOD_PUBLICKEY)
                return Fail(ErrorAuthentication,
                            "Authentication failed: the server wants a public key of \"" +
                                params.Login + "\"" +
                                (params.Method == 1 ? ", and this login uses a password." : "."));
            if (params.Method == 1)
                return Fail(ErrorAuthentication,
                            "Authentication failed: the server does not accept passwords.");
            return Fail(ErrorAuthentication,
                        "Authentication failed: the server offers no login method known here.");
        }
        if (result == TAuthStep::Accepted) return true;
        if (result == TAuthStep::Failed) return false;
        // After a partial success the older refusal no longer describes the outcome.
        if (result == TAuthStep::Partial) progress.Refusal.clear();
    }
    // Reached only after 32 rounds without an accepting, failing or method-less answer.
    return Fail(ErrorAuthentication, "Authentication failed: the server asked too many times.");
}

} // namespace korvane
