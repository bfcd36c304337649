/*
 * Opens a TCP connection to host:port, directly or through a proxy, by running libcurl in
 * connect-only mode on an http URL and taking over the socket it connected. OpenTunnel checks host
 * and port, turns the proxy settings into a proxy URL (or reads it from the environment for
 * ProxySystem), sets the curl options, performs, and maps a curl failure onto an engine error code
 * and text. Cancellation reaches curl through the progress callback reading the caller's atomic
 * flag; the optional watch is told each socket curl opens and -1 when curl closes it. On success
 * the caller gets a duplicate of curl's socket, because the curl handle is cleaned up on return.
 */
#include "engine/ProxyTunnel.h"

#include "engine/EngineErrors.h"

#include <cstdlib>
#include <curl/curl.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>

namespace korvane {
namespace {

constexpr size_t MaxHostLength = 253; // longest DNS name

// Checked in order; the first one set is the system's proxy for a raw tunnel.
const char* const SystemProxyVariables[] = {"all_proxy",   "ALL_PROXY",  "https_proxy",
                                            "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"};

// An unset variable and an empty one both give "", so SystemProxy moves on to the next name in
// either case.
std::string EnvValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string SystemProxy() {
    // Lowercase names are tried before uppercase ones: with all_proxy empty and HTTPS_PROXY set,
    // HTTPS_PROXY's value is returned.
    for (const char* name : SystemProxyVariables)
        if (auto value = EnvValue(name); !value.empty()) return value;
    return {};
}

// no_proxy wins over NO_PROXY; only when it is unset or empty is NO_PROXY read.
std::string SystemNoProxy() {
    auto value = EnvValue("no_proxy");
    return value.empty() ? EnvValue("NO_PROXY") : value;
}

// A host containing ':' is an IPv6 literal and gets brackets, so "::1" becomes "[::1]" and the
// port's colon stays unambiguous in the URL.
std::string HostForUrl(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

std::string ProxyUrl(const TProxySettings& proxy) {
    const char* scheme = "";
    switch (proxy.Kind) {
    case ProxySocks4:
        scheme = "socks4://";
        break;
    case ProxySocks4a:
        scheme = "socks4a://";
        break;
    case ProxySocks5:
        scheme = "socks5h://";
        break; // the proxy resolves the name
    case ProxyHttp:
        scheme = "http://";
        break;
    default:
        return {};
    }
    return scheme + HostForUrl(proxy.Host) + ":" + std::to_string(proxy.Port);
}

// A nonzero return makes curl stop with CURLE_ABORTED_BY_CALLBACK, which OpenTunnel reports as
// ErrorCancelled; the callback runs only because NOPROGRESS is set to 0.
int AbortWhenCancelled(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

TTunnel Failure(int code, const std::string& text) {
    return TTunnel{-1, code, text};
}

// The watch hears of the socket only when it was created; a failed socket() reaches curl as
// CURL_SOCKET_BAD without calling the watch.
curl_socket_t OpenWatchedSocket(void* watch, curlsocktype, curl_sockaddr* address) {
    int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd >= 0) (*static_cast<const TSocketWatch*>(watch))(fd);
    return fd >= 0 ? fd : CURL_SOCKET_BAD;
}

// The watch is told -1 before the close, so the other thread stops using the number before the
// system can hand it out again.
int CloseWatchedSocket(void* watch, curl_socket_t fd) {
    (*static_cast<const TSocketWatch*>(watch))(-1);
    return ::close(fd);
}

} // namespace

// Letters, digits and '.', '-', '_', ':', '%' pass; '/', '@', '?' and spaces are refused, so the
// host cannot change the structure of the URL built from it.
bool IsValidHostName(const std::string& host) {
    if (host.empty() || host.size() > MaxHostLength) return false;
    for (unsigned char c : host) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '-' || c == '_' || c == ':' || c == '%';
        if (!ok) return false;
    }
    return true;
}

TTunnel OpenTunnel(const std::string& host, int port, const TProxySettings& proxy, int timeoutMs,
                   const std::atomic<bool>& cancel, const TSocketWatch& watch) {
    if (!IsValidHostName(host))
        return Failure(ErrorInvalidArgument, "Invalid host name \"" + host + "\".");
    if (port < 1 || port > 65535)
        return Failure(ErrorInvalidArgument, "Invalid port " + std::to_string(port) + ".");

    std::string proxyUrl, noProxy;
    switch (proxy.Kind) {
    case ProxyNone:
        break;
    case ProxySystem:
        proxyUrl = SystemProxy();
        noProxy = SystemNoProxy();
        break;
    case ProxySocks4:
    case ProxySocks4a:
    case ProxySocks5:
    case ProxyHttp:
        if (!IsValidHostName(proxy.Host) || proxy.Port < 1 || proxy.Port > 65535)
            return Failure(ErrorProxy, "Invalid proxy \"" + proxy.Host + ":" +
                                           std::to_string(proxy.Port) + "\".");
        proxyUrl = ProxyUrl(proxy);
        break;
    default:
        return Failure(ErrorProxy, "Unknown proxy kind " + std::to_string(proxy.Kind) + ".");
    }
    // False for ProxyNone, and for ProxySystem when no proxy variable is set.
    const bool viaProxy = !proxyUrl.empty();
    const std::string proxyName =
        proxy.Kind == ProxySystem ? proxyUrl : proxy.Host + ":" + std::to_string(proxy.Port);

    InitCurlOnce();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return Failure(ErrorProtocol, "Cannot start the connection.");
    char error[CURL_ERROR_SIZE] = {};
    // The http URL only gives curl a host and port: with CONNECT_ONLY it stops once the connection
    // (and any proxy negotiation) is made, sending no request.
    std::string url = "http://" + HostForUrl(host) + ":" + std::to_string(port) + "/";
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_CONNECT_ONLY, 1L);
    // Keeps curl from using signals, such as for resolver timeouts, which matters in a threaded
    // program.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs));
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, AbortWhenCancelled);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&cancel));
    if (watch) {
        curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, OpenWatchedSocket);
        curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, const_cast<TSocketWatch*>(&watch));
        curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, CloseWatchedSocket);
        curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, const_cast<TSocketWatch*>(&watch));
    }
    curl_easy_setopt(c, CURLOPT_PROXY, proxyUrl.c_str()); // "" also ignores the environment
    curl_easy_setopt(c, CURLOPT_NOPROXY, noProxy.c_str());
    if (viaProxy) {
        // Makes an HTTP proxy open the path with CONNECT rather than forward a request.
        curl_easy_setopt(c, CURLOPT_HTTPPROXYTUNNEL, 1L);
        if (!proxy.Login.empty()) {
            curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, proxy.Login.c_str());
            curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, proxy.Password.c_str());
        }
    }

    CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        std::string detail = error[0] ? error : curl_easy_strerror(rc);
        // The flag is checked too: a watched socket shut down from another thread fails with some
        // other code, yet the attempt was cancelled.
        if (rc == CURLE_ABORTED_BY_CALLBACK || cancel.load())
            return Failure(ErrorCancelled, EngineErrorText(ErrorCancelled));
        if (rc == CURLE_OPERATION_TIMEDOUT)
            return Failure(ErrorTimedOut, EngineErrorText(ErrorTimedOut));
        if (rc == CURLE_COULDNT_RESOLVE_HOST)
            return Failure(ErrorHostNotFound, "Host not found: " + host + ".");
        // Through a proxy, refused or broken connections are the proxy's failures, reported with
        // its name.
        if (viaProxy) return Failure(ErrorProxy, "The proxy " + proxyName + " failed: " + detail);
        if (rc == CURLE_COULDNT_CONNECT)
            return Failure(ErrorConnectionRefused,
                           "Connection refused by " + host + ":" + std::to_string(port) + ".");
        return Failure(ErrorProtocol, detail);
    }
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(c, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK ||
        socket == CURL_SOCKET_BAD)
        return Failure(ErrorProtocol, "Cannot take over the connection.");
    // Our own descriptor: the curl handle (and its copy) ends here.
    int fd = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return Failure(ErrorProtocol, "Cannot take over the connection.");
    return TTunnel{fd, ErrorNone, {}};
}

} // namespace korvane
