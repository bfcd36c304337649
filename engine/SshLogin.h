// Opens an authenticated SSH session for the terminal engine and the SFTP
// client: TCP (direct or through a proxy tunnel), the libssh session with
// NODELAY and no ~/.ssh/config, host key verification, then password
// (also answering keyboard-interactive prompts) or public key authentication.
#pragma once

#include "engine/Dispatcher.h"
#include "engine/HostKeys.h"
#include "engine/ProxyTunnel.h"

#include <atomic>
#include <functional>
#include <libssh/libssh.h>
#include <mutex>
#include <string>

namespace korvane {

struct TSshLoginParams {
    std::string Host;
    int Port = 22;
    std::string Login;
    std::string Password;       // method 1
    int Method = 1;             // 1 password, 2 public key
    ssh_key Key = nullptr;      // method 2: a key the caller owns (TKeyHolder::Key())
    std::string PrivateKeyText; // method 2 alternative: key text (TKeyHolder::KeyText())
    TProxySettings Proxy;
    std::string KnownHostsFile;   // config folder's known_hosts; "" = only ~/.ssh/known_hosts
    THostKeyPrompt HostKeyPrompt; // asked on the owner's thread through Dispatcher
    TDispatcher Dispatcher;
    int TimeoutSeconds = 20; // for the TCP/proxy connect and each SSH exchange
    bool KeepAlive = false;  // TCP keep-alive probes on the socket
    std::string Ciphers;     // preference list for both directions; "" = libssh's own order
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

    // Thread-safe: makes a blocking Open or a blocking libssh call on the session
    // return soon with an error (the socket is shut down). Idempotent.
    void Abort();
    bool Aborted() const { return AbortRequested.load(); }

    // Disconnects and frees the session, closes the socket. Same thread as Open.
    void Close();

private:
    bool Fail(int code, const std::string& text);
    bool VerifyHostKey(const TSshLoginParams& params);
    bool Authenticate(const TSshLoginParams& params);
    bool AuthenticatePassword(const TSshLoginParams& params);
    bool AuthenticateKey(const TSshLoginParams& params);
    int SshFailureCode() const;

    ssh_session SshSession = nullptr;
    int Fd = -1;
    int ConnectingFd = -1; // curl's socket while the connection is made
    std::mutex FdLock;     // Abort() shuts these down while others close them
    std::atomic<bool> AbortRequested{false};
    int Code = 0;
    std::string Text;
};

} // namespace korvane
