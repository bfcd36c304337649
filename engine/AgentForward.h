// Agent forwarding: each agent channel the server opens (a program there asking the
// agent) is relayed to the agent of this machine, reached through $SSH_AUTH_SOCK.
#pragma once

#include <string>

namespace korvane {

// The local agent's socket path from the environment; "" when none is set.
std::string LocalAgentSocket();

// A connected, non-blocking unix socket to path, or -1 with why.
int ConnectUnixSocket(const std::string& path, std::string& why);

} // namespace korvane
