// One terminal connection as the engine's worker drives it: open (connect,
// log in, start the shell), read what has arrived, write, resize, close.
// Everything except Abort() runs on the worker thread.
#pragma once

#include "engine/Dispatcher.h"
#include "engine/HostKeys.h"
#include "engine/ProxyTunnel.h"

#include <functional>
#include <string>
#include <string_view>

namespace korvane {

struct TTransportSettings {
    std::string Host;
    int Port = 22;
    std::string Login;
    std::string Password;
    int Method = 1;             // 1 password, 2 public key
    std::string PrivateKeyText; // method 2: the worker's own copy of the key
    std::string TerminalType = "vt100";
    int Rows = 24;
    int Columns = 80;
    TProxySettings Proxy;
    bool KeepAlive = false; // TCP keep-alive probes on the socket
    bool Binary = false;    // Telnet: 8-bit text, negotiated as BINARY both ways
    int TimeoutSeconds = 20;
    std::string KnownHostsFile;
    THostKeyPrompt HostKeyPrompt;
    TDispatcher Dispatcher;
    std::function<void()> OnAuthenticating; // worker thread: the server answered, login starts
};

class TEngineTransport {
public:
    virtual ~TEngineTransport() = default;
    // Blocking. False: ErrorCode/ErrorText say why and nothing is left open.
    [[nodiscard]] virtual bool Open(const TTransportSettings& settings) = 0;
    virtual int Fd() const = 0; // poll it for input
    // Appends at most max received bytes to out. False when the connection
    // ended: ErrorCode 0 when the server closed it, otherwise why.
    [[nodiscard]] virtual bool Read(std::string& out, size_t max) = 0;
    [[nodiscard]] virtual bool Write(std::string_view bytes) = 0;
    virtual void Resize(int rows, int columns) = 0;
    virtual void Abort() = 0; // thread-safe, idempotent
    virtual void Close() = 0;

    int ErrorCode = 0;
    std::string ErrorText;
};

} // namespace korvane
