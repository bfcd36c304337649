// Port forwards as a connection keeps them ("L:127.0.0.1:8080:db:5432;D:1080;R:...")
// and as ssh -L/-R/-D and LocalForward/RemoteForward/DynamicForward write them.
#pragma once

#include <string>
#include <vector>

namespace korvane {

struct TForwardRule {
    enum TKind : char { Local = 'L', Remote = 'R', Dynamic = 'D' };
    TKind Kind = Local;
    // "": loopback (all interfaces with GatewayPorts); "*": all interfaces; "localhost":
    // both loopbacks. For Remote, the address the server listens on.
    std::string BindAddress;
    int BindPort = 0;
    std::string Host; // where a Local or Remote forward leads; none for Dynamic
    int HostPort = 0;

    bool operator==(const TForwardRule&) const = default;
};

// Forwards per connection; more would be a mistake rather than a need.
constexpr size_t MaxForwards = 64;

// One forward: "[bind:]port:host:hostport" (Local, Remote) or "[bind:]port" (Dynamic);
// IPv6 addresses in brackets. False with a reason.
bool ParseForward(TForwardRule::TKind kind, const std::string& text, TForwardRule& spec,
                  std::string& error);
// The Tunnels list: items "K:..." separated by ';'. An empty text is no forwards.
bool ParseForwardList(const std::string& text, std::vector<TForwardRule>& specs,
                      std::string& error);
std::string ForwardText(const TForwardRule& spec); // "K:..." as the list holds it
std::string ForwardListText(const std::vector<TForwardRule>& specs);
// What the user reads: "127.0.0.1:8080 -> db:5432", "SOCKS on 127.0.0.1:1080".
std::string ForwardLabel(const TForwardRule& spec);

} // namespace korvane
