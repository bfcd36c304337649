// Bounds on how long a dead network link may look alive: keep-alive traffic
// while idle, and a limit on unacknowledged data (TCP_USER_TIMEOUT), so a lost
// peer becomes a connection loss within about a minute instead of a hang.
#pragma once

namespace korvane {

// Keep-alive interval of a new connection, in seconds (0 turns it off).
constexpr int DefaultKeepAliveSeconds = 30;
// Longest time sent data may stay unacknowledged before the connection counts as
// lost; with the default interval an idle dead link is noticed within 60 s.
constexpr int MaxUnackedSeconds = 30;
// Never shorter than this, so a short interval does not cut a congested link.
constexpr int MinUnackedSeconds = 10;

// Seconds of unacknowledged data allowed for a keep-alive interval.
int UnackedLimitSeconds(int keepAliveSeconds);

// Sets TCP_USER_TIMEOUT on a connected socket; with tcpProbes also TCP
// keep-alive probes after keepAliveSeconds of silence (for protocols without
// a message of their own to send). keepAliveSeconds 0: only the timeout.
void BoundDeadLink(int fd, int keepAliveSeconds, bool tcpProbes);

} // namespace korvane
