// Opens the TCP connection to a host, directly or through a proxy tunnel
// (SOCKS4, SOCKS4a, SOCKS5, HTTP CONNECT, or the system's proxy variables),
// with libcurl's connect-only mode. The caller gets a plain connected socket.
#pragma once

#include <atomic>
#include <functional>
#include <string>

namespace korvane {

enum TProxyKind : int {
    ProxyNone = 0,
    ProxySocks4 = 1,
    ProxySocks5 = 2,
    ProxyHttp = 3,
    ProxySocks4a = 5,
    ProxySystem = 6, // all_proxy / https_proxy / http_proxy and no_proxy
};

struct TProxySettings {
    int Kind = ProxyNone;
    std::string Host;
    int Port = 0;
    std::string Login;
    std::string Password;
};

struct TTunnel {
    int Fd = -1;       // connected socket owned by the caller; -1 on failure
    int ErrorCode = 0; // TEngineErrorCode
    std::string ErrorText;
};

// Told the socket of a connection attempt when it is opened, and -1 when it is
// closed, so that another thread can shut it down to cut the attempt short.
using TSocketWatch = std::function<void(int fd)>;

// Blocking: resolves, connects and negotiates the proxy within timeoutMs. Returns
// early with ErrorCancelled once cancel becomes true (checked at least once a
// second, at once when the watched socket is shut down).
TTunnel OpenTunnel(const std::string& host, int port, const TProxySettings& proxy, int timeoutMs,
                   const std::atomic<bool>& cancel, const TSocketWatch& watch = {});

// True when host is a plain name or address (no URL syntax, spaces or controls).
bool IsValidHostName(const std::string& host);

} // namespace korvane
