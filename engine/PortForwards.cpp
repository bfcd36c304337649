/*
 * Runs SSH port forwards on one thread by polling. Local and dynamic forwards own listening
 * sockets here, while remote forwards ask the server to listen and receive its connections as
 * channels on the session. Each connection becomes a TRelay that moves through the states Socks
 * (SOCKS handshake), Opening (non-blocking channel open), Connecting (non-blocking local connect),
 * Open (relaying) and Done. The owner calls AddPollFds, polls, then calls Service, which takes in
 * adopted relays, accepts new connections, steps each relay once and erases finished ones, adding
 * their byte counts to their forward. Message holds the latest report for TakeMessage.
 */
#include "engine/PortForwards.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvane {
namespace {

// Bytes held per direction and relay: one read's worth, forwarded before the next
// read. The rest waits in the socket's buffer or behind the channel's window.
constexpr size_t RelayChunk = 64 * 1024;
// Pending connections the kernel queues for each listener before Service accepts them.
constexpr int ListenBacklog = 16;

std::string SystemError(int error) {
    return std::strerror(error);
}

// The addresses a forward's listener binds: loopback unless asked otherwise.
std::vector<std::string> BindAddresses(const std::string& address, bool gatewayPorts) {
    // For example, an empty address with gatewayPorts gives both wildcards, and without it both
    // loopbacks; any other text is passed on as it is and must be a numeric address, since Listen
    // does not resolve names.
    if (address == "*" || (address.empty() && gatewayPorts)) return {"0.0.0.0", "::"};
    if (address.empty() || address == "localhost") return {"127.0.0.1", "::1"};
    return {address};
}

// A listening socket, or -1 with errno.
int Listen(const std::string& address, int port) {
    // Fills storage as IPv4 or IPv6, depending on which inet_pton accepts; a host name matches
    // neither and fails with EADDRNOTAVAIL.
    sockaddr_storage storage{};
    socklen_t length;
    int family;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        family = v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        length = sizeof *v4;
    } else if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        family = v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        length = sizeof *v6;
    } else {
        errno = EADDRNOTAVAIL;
        return -1;
    }
    // The socket is non-blocking, so Accept can loop until accept4 finds no more connections.
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one); // as ssh: no TIME_WAIT wait
    if (family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
        ::listen(fd, ListenBacklog) != 0) {
        // errno is saved across close so that the caller's SystemError reports the bind or listen
        // failure.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// "127.0.0.1:8080" or "[::1]:8080": where a listener is bound (its port when 0 was asked).
std::string BoundAddress(int fd) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    char text[INET6_ADDRSTRLEN] = "?";
    int port = 0;
    // A failed getsockname gives "?".
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return text;
    if (storage.ss_family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
        ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
        return "[" + std::string(text) + "]:" + std::to_string(ntohs(a->sin6_port));
    }
    auto* a = reinterpret_cast<sockaddr_in*>(&storage);
    ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
    port = ntohs(a->sin_port);
    return std::string(text) + ":" + std::to_string(port);
}

void PeerOf(int fd, std::string& host, int& port) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    char text[INET6_ADDRSTRLEN] = "127.0.0.1";
    port = 0;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return;
    if (storage.ss_family == AF_INET) {
        auto* a = reinterpret_cast<sockaddr_in*>(&storage);
        ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        port = ntohs(a->sin_port);
    } else if (storage.ss_family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
        ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
        port = ntohs(a->sin6_port);
    }
    host = text;
}

} // namespace

// One forwarded connection: a socket Fd here and a channel to the server. At most one chunk is
// buffered each way (ToChannel, ToSocket), and EOF flags let each direction end on its own.
struct TPortForwards::TRelay {
    enum class TState { Socks, Opening, Connecting, Open, Done } State = TState::Opening;
    TForwardRule Spec;
    int ForwardId = 0; // none for an adopted channel
    // In counts bytes read from the channel, and Out counts bytes written to it.
    uint64_t In = 0, Out = 0;
    int Fd = -1;
    ssh_channel Channel = nullptr;
    TSocksServer Socks;
    std::string Host; // where the channel leads
    int Port = 0;
    std::string ToChannel, ToSocket;
    std::string Label;        // instead of the forward's, for an adopted channel
    TFirstBytesFilter Filter; // until it passes the channel's first bytes
    std::string Held;         // what the filter has not passed yet
    // SocketEof and ChannelEof mark that a side stopped giving data; EofSent and SocketShut mark
    // that this end has been passed to the other side, which happens once.
    bool SocketEof = false, ChannelEof = false, EofSent = false, SocketShut = false;

    // Freeing here is what closes the channel and the socket when a Done relay is erased.
    ~TRelay() {
        if (Channel) ssh_channel_free(Channel); // closes it when open
        if (Fd >= 0) ::close(Fd);
    }
    void SendToClient(const std::string& bytes) const {
        // A handshake answer of a few bytes into an empty socket buffer: it fits.
        [[maybe_unused]] auto sent = ::send(Fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
};

TPortForwards::TPortForwards(ssh_session session) : Session(session) {}

// Relays are cleared first, closing their channels and sockets, and then the listening sockets are
// closed.
TPortForwards::~TPortForwards() {
    Relays.clear();
    for (const TListener& l : Listeners)
        ::close(l.Fd);
}

// Each rule is added even after an earlier one fails; the result holds one message per failed rule
// and is empty when every rule listens.
std::vector<std::string> TPortForwards::Start(const std::vector<TForwardRule>& specs,
                                              bool gatewayPorts) {
    std::vector<std::string> failures;
    for (const TForwardRule& spec : specs) {
        std::string failure;
        Add(spec, gatewayPorts, failure);
        if (!failure.empty()) failures.push_back(std::move(failure));
    }
    return failures;
}

// The forward is recorded and its id returned even when listening fails, so that Status can show
// its Error.
int TPortForwards::Add(const TForwardRule& spec, bool gatewayPorts, std::string& failure) {
    TForward forward;
    forward.Id = NextId++;
    forward.Spec = spec;
    failure.clear();
    if (spec.Kind == TForwardRule::Remote) {
        // As ssh: no address is the server's loopback, "*" all of its interfaces.
        const std::string address = spec.BindAddress.empty() ? "localhost" : spec.BindAddress;
        // A null address asks the server to listen on all of its interfaces.
        const char* asked = address == "*" ? nullptr : address.c_str();
        int bound = 0;
        if (ssh_channel_listen_forward(Session, asked, spec.BindPort, &bound) != SSH_OK) {
            forward.Error = std::string("the server does not listen: ") + ssh_get_error(Session);
        } else {
            // With BindPort 0 the server picks the port and bound reports it; that port is what
            // AcceptRemote later matches on.
            const int port = spec.BindPort ? spec.BindPort : bound;
            // The stored address is empty for "*" so that Close cancels with a null address too.
            RemoteListeners.push_back({port, spec, forward.Id, asked ? address : ""});
            forward.Listening = "server " + (asked ? address : "*") + ":" + std::to_string(port);
        }
        if (spec.BindPort == 0 && bound > 0) // the user learns it only here
            Message = ForwardLabel(spec) + ": the server listens on port " + std::to_string(bound);
    } else {
        std::string why;
        for (const std::string& address : BindAddresses(spec.BindAddress, gatewayPorts)) {
            const int fd = Listen(address, spec.BindPort);
            if (fd < 0) {
                // Only the first error is kept for the message.
                if (why.empty()) why = SystemError(errno);
                continue;
            }
            Listeners.push_back({fd, spec, forward.Id});
            forward.Listening += (forward.Listening.empty() ? "" : " ") + BoundAddress(fd);
        }
        // Like ssh, one loopback of two is enough (a machine without IPv6).
        if (forward.Listening.empty()) forward.Error = "cannot listen: " + why;
    }
    if (!forward.Error.empty()) failure = ForwardLabel(spec) + ": " + forward.Error;
    Forwards.push_back(std::move(forward));
    return Forwards.back().Id;
}

// Returns false for an unknown id. Listeners are closed before the forward's relays are dropped;
// the dropped relays are not passed to Finished, since their forward goes as well.
bool TPortForwards::Close(int id) {
    auto forward = std::find_if(Forwards.begin(), Forwards.end(),
                                [&](const TForward& f) { return f.Id == id; });
    if (forward == Forwards.end()) return false;
    std::erase_if(Listeners, [&](const TListener& l) {
        if (l.ForwardId == id) ::close(l.Fd);
        return l.ForwardId == id;
    });
    std::erase_if(RemoteListeners, [&](const TRemoteListener& l) {
        if (l.ForwardId != id) return false;
        // Waits for the server's answer, as the listen did; a refusal leaves nothing to do.
        ssh_channel_cancel_forward(Session, l.Address.empty() ? nullptr : l.Address.c_str(),
                                   l.Port);
        return true;
    });
    std::erase_if(Relays, [&](const auto& r) { return r->ForwardId == id; });
    Forwards.erase(forward);
    return true;
}

// Counts cover the live relays; relays that ended were already added to the forward's In and Out
// by Finished.
std::vector<TForwardStatus> TPortForwards::Status() const {
    std::vector<TForwardStatus> list;
    for (const TForward& f : Forwards) {
        TForwardStatus status{f.Id, f.Spec, f.Listening, f.Error, 0, f.In, f.Out};
        for (const auto& r : Relays)
            if (r->ForwardId == f.Id) {
                ++status.Connections;
                status.BytesIn += r->In;
                status.BytesOut += r->Out;
            }
        list.push_back(std::move(status));
    }
    return list;
}

// An ended connection's bytes stay counted for its forward.
void TPortForwards::Finished(const TRelay& relay) {
    for (TForward& f : Forwards)
        if (f.Id == relay.ForwardId) {
            f.In += relay.In;
            f.Out += relay.Out;
        }
}

// Returns and clears the pending message; Message holds a single message, so a newer report
// replaces one not yet taken.
std::string TPortForwards::TakeMessage() {
    std::string message;
    message.swap(Message);
    return message;
}

void TPortForwards::Report(const TRelay& relay, const std::string& what) {
    Message = (relay.Label.empty() ? ForwardLabel(relay.Spec) : relay.Label) + ": " + what;
}

// Takes ownership of an existing channel and socket, which are freed with the relay; on false,
// nothing is taken. The relay waits in Adopted until the next Service moves it into Relays.
// connecting decides whether the socket's connect must finish first. With ForwardId 0 its bytes
// count toward no forward.
bool TPortForwards::Adopt(ssh_channel channel, int fd, std::string label, TFirstBytesFilter filter,
                          bool connecting) {
    // Adopted relays that have not yet been moved count toward the limit too.
    if (Relays.size() + Adopted.size() >= MaxForwardedConnections) {
        Message = label + ": too many forwarded connections";
        return false;
    }
    auto relay = std::make_unique<TRelay>();
    relay->Channel = channel;
    relay->Fd = fd;
    relay->Label = std::move(label);
    relay->Filter = std::move(filter);
    relay->State = connecting ? TRelay::TState::Connecting : TRelay::TState::Open;
    Adopted.push_back(std::move(relay));
    return true;
}

// Returns true while there may be more to accept, so Service keeps looping; on the non-blocking
// listener, accept4 fails once the queue is empty, which ends the loop. A connection over the
// limit is closed at once but still returns true.
bool TPortForwards::Accept(TListener& listener) {
    const int fd = ::accept4(listener.Fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return false;
    if (Relays.size() >= MaxForwardedConnections) {
        ::close(fd);
        Message = ForwardLabel(listener.Spec) + ": too many forwarded connections";
        return true;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto relay = std::make_unique<TRelay>();
    relay->Spec = listener.Spec;
    relay->ForwardId = listener.ForwardId;
    relay->Fd = fd;
    // A dynamic forward learns its destination from the SOCKS handshake; the others start in
    // Opening with the rule's host and port.
    if (listener.Spec.Kind == TForwardRule::Dynamic) {
        relay->State = TRelay::TState::Socks;
    } else {
        relay->Host = listener.Spec.Host;
        relay->Port = listener.Spec.HostPort;
    }
    Relays.push_back(std::move(relay));
    return true;
}

// A connection the server accepted on a remote forward's port: a socket to the
// forward's destination here, connected without waiting.
bool TPortForwards::AcceptRemote() {
    int port = 0;
    // Timeout 0: returns null at once when no forwarded connection is waiting, which ends
    // Service's loop; port receives the server-side port it came in on.
    ssh_channel channel = ssh_channel_accept_forward(Session, 0, &port);
    if (!channel) return false;
    auto listener = std::find_if(RemoteListeners.begin(), RemoteListeners.end(),
                                 [&](const TRemoteListener& l) { return l.Port == port; });
    // For an unknown port or a full table, the channel is freed and true is returned, so the loop
    // goes on to the next connection.
    if (listener == RemoteListeners.end() || Relays.size() >= MaxForwardedConnections) {
        ssh_channel_free(channel); // not ours to serve
        return true;
    }
    auto relay = std::make_unique<TRelay>();
    relay->Spec = listener->Spec;
    relay->ForwardId = listener->ForwardId;
    relay->Channel = channel;
    relay->Host = listener->Spec.Host;
    relay->Port = listener->Spec.HostPort;
    relay->State = TRelay::TState::Connecting;
    // A name is looked up here and now (a destination is mostly an address or localhost).
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(relay->Port);
    // Only the first address returned is tried.
    if (::getaddrinfo(relay->Host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
        Report(*relay, "cannot find " + relay->Host);
        return true; // the relay is dropped, its channel closed
    }
    relay->Fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int rc = relay->Fd < 0 ? -1 : ::connect(relay->Fd, found->ai_addr, found->ai_addrlen);
    // errno is saved before freeaddrinfo can change it.
    const int error = errno;
    ::freeaddrinfo(found);
    // EINPROGRESS is the normal start of a non-blocking connect; the relay stays in Connecting
    // until ConnectLocal sees the socket become writable.
    if (rc != 0 && error != EINPROGRESS) {
        Report(*relay,
               "cannot connect to " + relay->Host + ":" + service + ": " + SystemError(error));
        return true;
    }
    int one = 1;
    ::setsockopt(relay->Fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Relays.push_back(std::move(relay));
    return true;
}

// Returns false while the connect is still pending; once poll reports the socket writable,
// SO_ERROR tells whether the connect succeeded.
bool TPortForwards::ConnectLocal(TRelay& r) {
    pollfd p{r.Fd, POLLOUT, 0};
    if (::poll(&p, 1, 0) == 0) return false;
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(r.Fd, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0) {
        // An adopted relay's label names where it leads.
        const std::string where =
            r.Label.empty() ? " to " + r.Host + ":" + std::to_string(r.Port) : "";
        Report(r, "cannot connect" + where + ": " + SystemError(error));
        r.State = TRelay::TState::Done;
    } else {
        r.State = TRelay::TState::Open;
    }
    return true;
}

// Opens the channel without waiting for the server's answer: each pass asks again.
bool TPortForwards::OpenChannel(TRelay& r) {
    // The channel is created once and kept across passes, since SSH_AGAIN means the open is still
    // under way on this same channel.
    if (!r.Channel) r.Channel = ssh_channel_new(Session);
    if (!r.Channel) {
        Report(r, "cannot open a channel");
        r.State = TRelay::TState::Done;
        return true;
    }
    std::string origin;
    int originPort;
    PeerOf(r.Fd, origin, originPort);
    // The session is non-blocking only around this call, so the open can return SSH_AGAIN; other
    // calls on the session stay blocking.
    ssh_set_blocking(Session, 0);
    const int rc =
        ssh_channel_open_forward(r.Channel, r.Host.c_str(), r.Port, origin.c_str(), originPort);
    ssh_set_blocking(Session, 1);
    if (rc == SSH_AGAIN) return false;
    const bool socks = r.Spec.Kind == TForwardRule::Dynamic;
    if (rc != SSH_OK) {
        Report(r, "cannot reach " + r.Host + ":" + std::to_string(r.Port) + ": " +
                      ssh_get_error(Session));
        // A SOCKS client gets its failure reply only now, after the server has answered the open.
        if (socks) r.SendToClient(r.Socks.Reply(false));
        r.State = TRelay::TState::Done;
        return true;
    }
    if (socks) r.SendToClient(r.Socks.Reply(true));
    r.State = TRelay::TState::Open;
    return true;
}

// One pass in both directions, each holding at most one chunk: a new read happens only once the
// previous chunk is fully written. Returns whether anything moved; Service ORs this into its own
// result.
bool TPortForwards::Relay(TRelay& r) {
    char buffer[RelayChunk];
    bool moved = false;
    // This machine -> the server, no more than the channel's window takes.
    if (!r.SocketEof && r.ToChannel.empty()) {
        // With a zero window nothing is read, so the bytes stay in the socket buffer and the
        // client is held back.
        const size_t window = ssh_channel_window_size(r.Channel);
        if (window > 0) {
            const ssize_t n = ::recv(r.Fd, buffer, std::min(window, sizeof buffer), 0);
            if (n > 0)
                r.ToChannel.assign(buffer, static_cast<size_t>(n));
            else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                r.SocketEof = true;
            // A read that found no data (EAGAIN) does not count as movement.
            moved = n >= 0 || r.SocketEof;
        }
    }
    if (!r.ToChannel.empty()) {
        // Writes only what the window allows; for example, with 64 KiB held and a window of 10000,
        // it writes 10000 and keeps the rest for later passes.
        const size_t room =
            std::min<size_t>(r.ToChannel.size(), ssh_channel_window_size(r.Channel));
        if (room > 0) {
            const int n =
                ssh_channel_write(r.Channel, r.ToChannel.data(), static_cast<uint32_t>(room));
            if (n < 0) return r.State = TRelay::TState::Done, true;
            r.ToChannel.erase(0, static_cast<size_t>(n));
            Sent += static_cast<uint64_t>(n);
            r.Out += static_cast<uint64_t>(n);
            moved = true;
        }
    }
    // EOF is sent to the server only after every held byte has been written.
    if (r.SocketEof && r.ToChannel.empty() && !r.EofSent) {
        ssh_channel_send_eof(r.Channel);
        r.EofSent = true;
    }
    // The server -> this machine, no more than one chunk ahead of the socket.
    if (!r.ChannelEof && r.ToSocket.empty()) {
        const int n = ssh_channel_read_nonblocking(r.Channel, buffer, sizeof buffer, 0);
        // While a filter is set, bytes collect in Held and reach the socket only when the filter
        // passes them; they are counted as received when they arrive.
        if (n > 0 && r.Filter) {
            r.Held.append(buffer, static_cast<size_t>(n));
            Received += static_cast<uint64_t>(n);
            r.In += static_cast<uint64_t>(n);
            moved = true;
            std::string why;
            switch (r.Filter(r.Held, why)) {
            case TFilterResult::Wait:
                break;
            case TFilterResult::Pass:
                // From Pass on, the filter is dropped and data goes straight through.
                r.ToSocket.swap(r.Held);
                r.Held.clear();
                r.Filter = nullptr;
                break;
            case TFilterResult::Refuse:
                Report(r, why);
                return r.State = TRelay::TState::Done, true;
            }
        } else if (n > 0) {
            r.ToSocket.assign(buffer, static_cast<size_t>(n));
            Received += static_cast<uint64_t>(n);
            r.In += static_cast<uint64_t>(n);
            moved = true;
        } else if (n == SSH_ERROR) {
            return r.State = TRelay::TState::Done, true;
        } else if (ssh_channel_is_eof(r.Channel) || !ssh_channel_is_open(r.Channel)) {
            r.ChannelEof = true;
            moved = true;
        }
    }
    if (!r.ToSocket.empty()) {
        // MSG_NOSIGNAL makes a vanished client give EPIPE instead of a signal.
        const ssize_t n = ::send(r.Fd, r.ToSocket.data(), r.ToSocket.size(), MSG_NOSIGNAL);
        if (n > 0) {
            r.ToSocket.erase(0, static_cast<size_t>(n));
            moved = true;
        } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            return r.State = TRelay::TState::Done, true; // the client is gone
        }
    }
    // Only the writing half is shut, so the client can still send.
    if (r.ChannelEof && r.ToSocket.empty() && !r.SocketShut) {
        ::shutdown(r.Fd, SHUT_WR);
        r.SocketShut = true;
    }
    // Both ways ended, or the server closed the channel: nothing more can pass.
    if ((r.SocketShut && r.EofSent) || (r.SocketShut && !ssh_channel_is_open(r.Channel)))
        r.State = TRelay::TState::Done;
    return moved;
}

// Runs one pass for the relay's state and returns whether anything happened.
bool TPortForwards::Step(TRelay& r) {
    switch (r.State) {
    case TRelay::TState::Socks: {
        // Reads at most MaxSocksHandshake bytes per pass; the SOCKS server keeps its own state
        // across partial handshakes.
        char buffer[MaxSocksHandshake];
        const ssize_t n = ::recv(r.Fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        if (n <= 0) return r.State = TRelay::TState::Done, true;
        std::string reply;
        const auto status = r.Socks.Feed(std::string_view(buffer, static_cast<size_t>(n)), reply);
        if (!reply.empty()) r.SendToClient(reply);
        if (status == TSocksServer::TStatus::Failed) {
            Report(r, r.Socks.Error());
            r.State = TRelay::TState::Done;
        } else if (status == TSocksServer::TStatus::Connect) {
            r.Host = r.Socks.Host();
            r.Port = r.Socks.Port();
            // Bytes the client sent after its request go to the channel first, once the relay is
            // Open.
            r.ToChannel = r.Socks.Leftover();
            r.State = TRelay::TState::Opening;
        }
        return true;
    }
    case TRelay::TState::Opening:
        return OpenChannel(r);
    case TRelay::TState::Connecting:
        return ConnectLocal(r);
    case TRelay::TState::Open:
        return Relay(r);
    case TRelay::TState::Done:
        break;
    }
    return false;
}

// Adopted relays join Relays here, and each counts as movement. All relays are stepped before Done
// ones are erased, and each erased relay's counts pass through Finished first.
bool TPortForwards::Service() {
    bool moved = !Adopted.empty();
    for (auto& relay : Adopted)
        Relays.push_back(std::move(relay));
    Adopted.clear();
    for (TListener& listener : Listeners)
        while (Accept(listener))
            moved = true;
    if (!RemoteListeners.empty())
        while (AcceptRemote())
            moved = true;
    for (auto& relay : Relays)
        moved |= Step(*relay);
    std::erase_if(Relays, [&](const auto& r) {
        if (r->State != TRelay::TState::Done) return false;
        Finished(*r);
        return true;
    });
    return moved;
}

// Adds the listeners for POLLIN and each relay's socket for reading or writing, depending on its
// state. The session's socket is added once when any relay waits on the server, and Opening relays
// always wait on it for the server's answer.
void TPortForwards::AddPollFds(std::vector<pollfd>& fds) const {
    bool session = false;
    for (const TListener& listener : Listeners)
        fds.push_back({listener.Fd, POLLIN, 0});
    for (const auto& r : Relays) {
        short events = 0;
        if (r->State == TRelay::TState::Socks) events = POLLIN;
        if (r->State == TRelay::TState::Connecting) events = POLLOUT;
        if (r->State == TRelay::TState::Opening) session = true;
        if (r->State == TRelay::TState::Open) {
            const bool window = ssh_channel_window_size(r->Channel) > 0;
            // The socket is polled for reading only when the window has room, matching Relay, so
            // poll does not wake for data that cannot move.
            if (!r->SocketEof && r->ToChannel.empty() && window) events |= POLLIN;
            if (!r->ToSocket.empty()) events |= POLLOUT;
            // Data, an EOF or a window adjustment for this channel come on the session.
            if ((r->ToSocket.empty() && !r->ChannelEof) || !window) session = true;
        }
        if (events) fds.push_back({r->Fd, events, 0});
    }
    // The server's forwarded connections come on the session.
    if (!RemoteListeners.empty()) session = true;
    if (session) fds.push_back({ssh_get_fd(Session), POLLIN, 0});
}

} // namespace korvane
