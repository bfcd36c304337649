// The port forwards of one SSH session, driven by the connection's worker thread
// between its reads: listeners on this machine (local and dynamic forwards), and
// for each accepted connection a direct-tcpip channel of the session; listeners on
// the server (remote forwards), whose forwarded-tcpip channels connect here. Each
// pair of socket and channel is relayed both ways without blocking. Nothing here waits on the
// network; a relay reads only as much as the other side can take (the channel's window, the
// socket's buffer), so memory stays bounded by RelayChunk per direction and relay.
#pragma once

#include "engine/ForwardRule.h"
#include "engine/ForwardStatus.h"
#include "engine/SocksServer.h"

#include <cstdint>
#include <functional>
#include <libssh/libssh.h>
#include <memory>
#include <poll.h>
#include <string>
#include <vector>

namespace korvane {

// Connections through all forwards of a session at once; more are closed at once.
constexpr size_t MaxForwardedConnections = 256;

class TPortForwards {
public:
    explicit TPortForwards(ssh_session session);
    ~TPortForwards(); // closes listeners, sockets and channels
    TPortForwards(const TPortForwards&) = delete;
    TPortForwards& operator=(const TPortForwards&) = delete;

    // Binds the listeners of local and dynamic forwards and asks the server for those of
    // remote ones (blocking: while the connection opens); gatewayPorts: a local forward
    // without an address listens on all interfaces. Returns one message per forward that
    // could not start.
    std::vector<std::string> Start(const std::vector<TForwardRule>& specs, bool gatewayPorts);
    // One more forward while connected (a remote one waits for the server's answer). It is
    // listed by Status() even when it cannot start, with why; failure says that too.
    // Returns its id.
    int Add(const TForwardRule& spec, bool gatewayPorts, std::string& failure);
    // Stops listening (the server too, for a remote one) and closes the forward's
    // connections; false when no forward has that id.
    bool Close(int id);
    // Every forward, in the order they were started.
    std::vector<TForwardStatus> Status() const;

    // Looks at what a channel the server opened sends first, before any of it reaches the
    // socket: Wait for more, Pass the bytes (rewritten in place), or Refuse the connection.
    enum class TFilterResult { Wait, Pass, Refuse };
    using TFirstBytesFilter = std::function<TFilterResult(std::string& bytes, std::string& why)>;
    // A channel the server opened towards this machine (agent, X11) and the local socket
    // it leads to, relayed like a forward's connection; label names it in messages. Safe in
    // a libssh callback: the relay starts at the next Service(). False when too many run
    // (the caller refuses the channel; fd and channel stay its own). connecting: the
    // socket's non-blocking connect is still under way.
    bool Adopt(ssh_channel channel, int fd, std::string label, TFirstBytesFilter filter = {},
               bool connecting = false);

    // Accepts, opens channels and moves bytes; true when anything happened (look again
    // before waiting).
    bool Service();
    // What to wait on before the next Service().
    void AddPollFds(std::vector<pollfd>& fds) const;
    // A failure to show as a forwarded connection's.
    void Note(std::string message) { Message = std::move(message); }
    // The latest failure of a forwarded connection ("" none); cleared by taking it.
    std::string TakeMessage();

    bool Active() const {
        return !Listeners.empty() || !RemoteListeners.empty() || !Relays.empty() ||
               !Adopted.empty();
    }
    uint64_t BytesOut() const { return Sent; }    // to the server, for tests and a panel
    uint64_t BytesIn() const { return Received; } // from the server

private:
    struct TForward {
        int Id = 0;
        TForwardRule Spec;
        std::string Listening, Error;
        uint64_t In = 0, Out = 0; // of its connections that ended
    };
    struct TListener {
        int Fd = -1;
        TForwardRule Spec;
        int ForwardId = 0;
    };
    struct TRemoteListener {
        int Port = 0; // as the server bound it
        TForwardRule Spec;
        int ForwardId = 0;
        std::string Address; // as asked of the server; "" all interfaces
    };
    struct TRelay;
    bool Accept(TListener& listener);
    bool AcceptRemote();
    bool ConnectLocal(TRelay& relay);
    bool Step(TRelay& relay);
    bool OpenChannel(TRelay& relay);
    bool Relay(TRelay& relay);
    void Report(const TRelay& relay, const std::string& what);
    void Finished(const TRelay& relay);

    ssh_session Session;
    std::vector<TForward> Forwards;
    int NextId = 1;
    std::vector<TListener> Listeners;
    std::vector<TRemoteListener> RemoteListeners;
    std::vector<std::unique_ptr<TRelay>> Relays;
    std::vector<std::unique_ptr<TRelay>> Adopted; // from callbacks, while Relays may be walked
    std::string Message;
    uint64_t Sent = 0, Received = 0;
};

} // namespace korvane
