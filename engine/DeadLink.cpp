/*
 * Turns a keep-alive interval into socket options that make a dead TCP link fail instead of hang.
 */
#include "engine/DeadLink.h"

#include <algorithm>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace korvane {
namespace {
// Unanswered TCP keep-alive probes before the link counts as lost.
constexpr int ProbeCount = 3;
} // namespace

int UnackedLimitSeconds(int keepAliveSeconds) {
    if (keepAliveSeconds <= 0) return MaxUnackedSeconds;
    // Twice the interval, kept within 10 to 30 s: 30 gives 30 and 3 gives 10, while 0 or less
    // gives the maximum.
    return std::clamp(2 * keepAliveSeconds, MinUnackedSeconds, MaxUnackedSeconds);
}

void BoundDeadLink(int fd, int keepAliveSeconds, bool tcpProbes) {
    unsigned limitMs = static_cast<unsigned>(UnackedLimitSeconds(keepAliveSeconds)) * 1000u;
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &limitMs, sizeof limitMs);
    if (!tcpProbes || keepAliveSeconds <= 0) return;
    int one = 1, idle = keepAliveSeconds, count = ProbeCount;
    // With 30 s, probes start after 30 s of idle time and repeat every 10 s, three of them, so the
    // loss shows about 60 s after the last traffic.
    int interval = std::max(1, std::min(keepAliveSeconds, MaxUnackedSeconds / ProbeCount));
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

} // namespace korvane
