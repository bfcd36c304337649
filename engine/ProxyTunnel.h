// Opens the TCP connection to a host, directly or through a proxy tunnel
// (SOCKS4, SOCKS4a, SOCKS5, HTTP CONNECT, or the system's proxy variables),
// with libcurl's connect-only mode. The caller gets a plain connected socket.
#pragma once

#include <atomic>
#include <string>

namespace korvane {

enum TProxyKind : int {
    ProxyNone = 0,
    ProxySocks4 = 1,
    ProxySocks5 = 2,
    ProxyHttp = 3,
    ProxySocks4a = 5,
    ProxySystem = 6,   // all_proxy / https_proxy / http_proxy and no_proxy
};

struct TProxySettings {
    int Kind = ProxyNone;
    std::string Host;
    int Port = 0;
    std::string Login;
    std::string Password;
};

struct TTunnel {
    int Fd = -1;              // connected socket owned by the caller; -1 on failure
    int ErrorCode = 0;        // TEngineErrorCode
    std::string ErrorText;
};

// Blocking: resolves, connects and negotiates the proxy within timeoutMs. Returns
// early with ErrorCancelled once cancel becomes true (checked at least once a second).
TTunnel OpenTunnel(const std::string& host, int port, const TProxySettings& proxy,
                   int timeoutMs, const std::atomic<bool>& cancel);

// True when host is a plain name or address (no URL syntax, spaces or controls).
bool IsValidHostName(const std::string& host);

}  // namespace korvane
