// The server side of a SOCKS 4, 4a or 5 handshake (no authentication, CONNECT only),
// as a state machine fed with whatever bytes arrive: the dynamic forward's
// connection then opens a direct-tcpip channel to Host():Port(), so names are
// resolved by the SSH server.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane {

// A handshake longer than this is no client of ours (SOCKS4a's user and host names
// are at most 255 bytes each); it is dropped instead of buffered.
constexpr size_t MaxSocksHandshake = 1024;

class TSocksServer {
public:
    enum class TStatus { NeedMore, Connect, Failed };

    // Takes client bytes; appends what goes back to the client (SOCKS5's method choice,
    // or a refusal) to reply. Connect: Host()/Port() are wanted, and Leftover() holds
    // bytes the client sent after its request. Failed: Error() says why; send reply,
    // then close.
    TStatus Feed(std::string_view bytes, std::string& reply);

    // The answer to the request once the channel opened or not.
    std::string Reply(bool granted) const;

    const std::string& Host() const { return TargetHost; }
    int Port() const { return TargetPort; }
    int Version() const { return SocksVersion; }
    const std::string& Leftover() const { return Pending; }
    const std::string& Error() const { return Why; }

private:
    TStatus Fail(const std::string& why, std::string& reply, std::string_view refusal = {});
    TStatus Parse(std::string& reply);
    TStatus Socks4(std::string& reply);
    TStatus Socks5Greeting(std::string& reply);
    TStatus Socks5Request(std::string& reply);

    enum class TStep { Start, Greeting5, Request5, Done } Step = TStep::Start;
    std::string Pending; // bytes not yet consumed
    std::string TargetHost;
    int TargetPort = 0;
    int SocksVersion = 0;
    bool Socks4a = false;
    std::string Why;
};

} // namespace korvane
