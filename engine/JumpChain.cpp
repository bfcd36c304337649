/*
 * Parses jump host lists and builds the chain of SSH logins that carries a connection through
 * them. Open logs in to each hop over the socket left by the hop before; the first hop may use the
 * base proxy. It then opens a channel to the next host and starts a THop relay thread that copies
 * between that channel and one end of a socketpair. The other end becomes the next login's socket,
 * and the last such end is returned. HopsLock lets Abort reach every login from another thread
 * while Open grows Hops, and Close destroys hops from the far end back.
 */
#include "engine/JumpChain.h"

#include "engine/EngineErrors.h"
#include "engine/SshLogin.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace korvane {
namespace {

// Bytes moved per read or receive call, and the size of Run's stack buffer.
constexpr size_t RelayChunk = 32 * 1024;
// Bytes from the channel waiting for the next session to take them; beyond this
// the relay stops reading the channel and SSH flow control slows the far end.
constexpr size_t MaxRelayBacklog = 1024 * 1024;
// libssh may hold decrypted bytes that the socket no longer shows; look again this often.
constexpr int RelayRecheckMs = 100;

bool ParseHop(std::string item, TJumpHop& hop, std::string& error) {
    // The last '@' splits the login from the host, so a login that itself contains '@' stays
    // whole.
    if (const size_t at = item.rfind('@'); at != std::string::npos) {
        hop.Login = item.substr(0, at);
        item.erase(0, at + 1);
    }
    std::string port;
    bool portGiven = false;
    if (!item.empty() && item.front() == '[') {
        const size_t close = item.find(']');
        if (close == std::string::npos)
            return (error = "a \"]\" is missing in \"" + item + "\""), false;
        // After "]" only ":port" may follow, so "[::1]:2222" gives host "::1" and port "2222".
        if (close + 1 < item.size()) {
            if (item[close + 1] != ':') return (error = "bad port in \"" + item + "\""), false;
            port = item.substr(close + 2);
            portGiven = true;
        }
        item = item.substr(1, close - 1);
    } else if (const size_t colon = item.find(':'); colon != std::string::npos) {
        // A second ':' without brackets means an IPv6 address, whose colons cannot be told apart
        // from a port separator.
        if (item.find(':', colon + 1) != std::string::npos)
            return (error = "put an IPv6 address in brackets: \"" + item + "\""), false;
        port = item.substr(colon + 1);
        portGiven = true;
        item.erase(colon);
    }
    if (item.empty()) return (error = "a jump host has no name"), false;
    hop.Host = item;
    if (portGiven) {
        try {
            size_t used = 0;
            // If stoi throws, or leaves characters unread as in "22x", the port is set to 0 so the
            // range check below reports it.
            hop.Port = std::stoi(port, &used);
            if (used != port.size()) throw std::invalid_argument(port);
        } catch (const std::exception&) {
            hop.Port = 0;
        }
        if (hop.Port < 1 || hop.Port > 65535)
            return (error = "bad port \"" + port + "\" of " + item), false;
    }
    return true;
}

} // namespace

bool ParseJumpList(const std::string& text, std::vector<TJumpHop>& hops, std::string& error) {
    hops.clear();
    std::istringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        // Blanks around each comma-separated item are trimmed, and an item that is empty after
        // trimming fails as a hop without a name.
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        TJumpHop hop;
        if (!ParseHop(item, hop, error)) return false;
        hops.push_back(hop);
    }
    if (hops.empty()) return (error = "no jump host is given"), false;
    if (hops.size() > MaxJumpHops) return (error = "too many jump hosts"), false;
    return true;
}

// One hop: its login, the channel to the next host, and the relay between that
// channel and our end of a socketpair.
struct TJumpChain::THop {
    TSshLogin Login;
    ssh_channel Channel = nullptr;
    int RelayEnd = -1;
    std::atomic<bool> Stop{false};
    std::thread Relay;

    ~THop() {
        // Stop is set and the login aborted before the join, so Run leaves its loop even while it
        // is blocked in a channel write. The channel is freed only after the relay thread has
        // ended.
        Stop = true;
        Login.Abort(); // a blocking channel write returns
        if (Relay.joinable()) Relay.join();
        if (Channel) ssh_channel_free(Channel);
        if (RelayEnd >= 0) ::close(RelayEnd);
        Login.Close();
    }

    void Run() {
        char buffer[RelayChunk];
        std::string backlog; // from the channel, for the next session
        const int netFd = ssh_get_fd(Login.Session());
        bool channelOpen = true;
        while (!Stop) {
            bool moved = false;
            // Reading pauses while the backlog is full, so at most one chunk beyond
            // MaxRelayBacklog is ever buffered.
            if (channelOpen && backlog.size() < MaxRelayBacklog) {
                int n = ssh_channel_read_nonblocking(Channel, buffer, sizeof buffer, 0);
                if (n > 0) {
                    backlog.append(buffer, static_cast<size_t>(n));
                    moved = true;
                } else if (n < 0 || ssh_channel_is_eof(Channel) || !ssh_channel_is_open(Channel)) {
                    channelOpen = false;
                }
            }
            if (!backlog.empty()) {
                ssize_t w = ::send(RelayEnd, backlog.data(), backlog.size(), MSG_NOSIGNAL);
                if (w > 0) {
                    backlog.erase(0, static_cast<size_t>(w));
                    moved = true;
                } else if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                    break;
                }
            }
            // Once the channel has ended, the loop keeps running until the backlog has been sent.
            if (!channelOpen && backlog.empty()) break; // the far end is gone
            ssize_t r = ::recv(RelayEnd, buffer, sizeof buffer, 0);
            if (r == 0) break; // the next session closed its end
            if (r > 0) {
                if (ssh_channel_write(Channel, buffer, static_cast<uint32_t>(r)) < 0) break;
                moved = true;
            } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
                break;
            }
            // The loop polls only after a round that moved nothing. POLLOUT is requested only
            // while bytes are waiting, so an idle socketpair does not wake it.
            if (moved) continue;
            pollfd fds[2] = {
                {netFd, POLLIN, 0},
                {RelayEnd, static_cast<short>(POLLIN | (backlog.empty() ? 0 : POLLOUT)), 0}};
            ::poll(fds, 2, RelayRecheckMs);
        }
        ::shutdown(RelayEnd, SHUT_RDWR); // the next session sees its link end
    }
};

TJumpChain::TJumpChain() = default;

TJumpChain::~TJumpChain() {
    Close();
}

bool TJumpChain::Fail(int code, const std::string& text) {
    ErrorCode = code;
    ErrorText = text;
    Close();
    return false;
}

int TJumpChain::Open(const std::vector<TJumpHop>& hops, const TSshLoginParams& base,
                     const std::string& host, int port) {
    Close();
    Aborted = false;
    ErrorCode = ErrorNone;
    ErrorText.clear();
    // via carries the socketpair end from one hop to the next. It is -1 for the first hop, which
    // connects directly or through the proxy.
    int via = -1; // the socket the next hop's session runs over
    for (size_t i = 0; i < hops.size(); ++i) {
        const TJumpHop& h = hops[i];
        TSshLoginParams p;
        p.Host = h.Host;
        p.Port = h.Port;
        p.Login = h.Login;
        p.Password = h.Password;
        p.Method = h.Method;
        p.PrivateKeyText = h.PrivateKeyText;
        p.IdentityFile = h.IdentityFile;
        p.IdentityPassphrase = h.IdentityPassphrase;
        if (i == 0) p.Proxy = base.Proxy;
        p.ViaFd = via;
        p.FollowProxyJump = false; // the list is the whole route
        p.SshConfigFiles = base.SshConfigFiles;
        p.KnownHostsFile = base.KnownHostsFile;
        p.HostKeyPrompt = base.HostKeyPrompt;
        p.SecretPrompt = base.SecretPrompt;
        p.Dispatcher = base.Dispatcher;
        p.TimeoutSeconds = base.TimeoutSeconds;
        p.KeepAliveSeconds = base.KeepAliveSeconds;

        auto hop = std::make_unique<THop>();
        THop& current = *hop;
        {
            std::lock_guard lock(HopsLock);
            // The hop joins Hops under the lock before its login starts, so an Abort during Open
            // reaches it, and an Abort that came earlier is applied here.
            Hops.push_back(std::move(hop));
            if (Aborted) current.Login.Abort();
        }
        via = -1; // the login owns it now
        const std::string name = "Jump host " + h.Host;
        if (!current.Login.Open(p))
            return Fail(current.Login.ErrorCode(), name + ": " + current.Login.ErrorText()), -1;

        const bool last = i + 1 == hops.size();
        // Each hop's channel leads to the next hop, and the last hop's channel leads to the target
        // host and port.
        const std::string nextHost = last ? host : hops[i + 1].Host;
        const int nextPort = last ? port : hops[i + 1].Port;
        current.Channel = current.Login.OpenForwardChannel(nextHost, nextPort);
        if (!current.Channel)
            return Fail(current.Login.Aborted() ? ErrorCancelled : ErrorConnectionRefused,
                        name + " cannot reach " + nextHost + ":" + std::to_string(nextPort) + ": " +
                            current.Login.ErrorText()),
                   -1;
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return Fail(ErrorProtocol, "Cannot make a socket pair for the jump."), -1;
        ::fcntl(pair[1], F_SETFL, ::fcntl(pair[1], F_GETFL) | O_NONBLOCK);
        current.RelayEnd = pair[1];
        // Capturing current by reference holds because the hop is owned through a unique_ptr in
        // Hops and is destroyed only after the thread is joined.
        current.Relay = std::thread([&current] { current.Run(); });
        via = pair[0];
    }
    // With no hops, the loop never runs, and -1 is returned with ErrorCode still ErrorNone.
    return via;
}

void TJumpChain::Abort() {
    Aborted = true;
    std::lock_guard lock(HopsLock);
    for (auto& hop : Hops)
        hop->Login.Abort();
}

void TJumpChain::Close() {
    std::vector<std::unique_ptr<THop>> hops;
    {
        std::lock_guard lock(HopsLock);
        // The hops are swapped out under the lock and destroyed outside it, so Abort never waits
        // behind the relay joins.
        hops.swap(Hops);
    }
    // The far hops go first: each runs over the relay of the one before.
    while (!hops.empty())
        hops.pop_back();
}

} // namespace korvane
