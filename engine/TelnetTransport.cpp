/*
 * Runs a Telnet session over a socket from OpenTunnel, or over an adopted one. libtelnet parses
 * the bytes and raises events through OnEvent into Handle, which collects decoded text in Incoming
 * and protocol output in Outgoing. Read feeds each recv chunk to libtelnet, hands over the text,
 * then Flush sends any negotiation answers in one send loop. Write turns each CR into CR NUL, lets
 * libtelnet escape the rest, then flushes. Abort may run on another thread; it and Close share
 * SocketLock, and Aborted decides whether an ended link reports cancelled or lost.
 */
#include "engine/TelnetTransport.h"

#include "engine/DeadLink.h"
#include "engine/EngineErrors.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <libtelnet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvane {
namespace {

constexpr size_t ReadChunk = 64 * 1024; // one recv; the engine bounds the total
// A peer that takes no bytes for this long while we must write is gone.
constexpr int WriteStallMs = 30000;

// Each row is an option, what this side agrees to do (WILL/WONT) and what it lets the server do
// (DO/DONT); for example, this side never echoes but accepts the server's echo. The {-1, 0, 0} row
// ends the table.
const telnet_telopt_t Options[] = {
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_NAWS, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0},
};
// The same, and BINARY both ways: a legacy encoding's bytes from 0x80 up are text.
const telnet_telopt_t BinaryOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT}, {TELNET_TELOPT_NAWS, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},  {-1, 0, 0},
};

} // namespace

void TTelnetTransport::Adopt(int fd, const std::string& terminalType, int rows, int columns,
                             bool binary) {
    // Close comes first, so a second Adopt frees the previous libtelnet state and socket instead
    // of keeping them open.
    Close();
    {
        std::lock_guard lock(SocketLock);
        Socket = fd;
    }
    TerminalType = terminalType;
    Rows = rows;
    Columns = columns;
    // this is the user data, so the static OnEvent can reach the instance; a null Telnet is left
    // for Open to report.
    Telnet = telnet_init(binary ? BinaryOptions : Options, &TTelnetTransport::OnEvent, 0, this);
    if (Telnet && binary) {
        // Offering and asking at once, without waiting for the server, makes both directions 8-bit
        // from the start; both requests reach Outgoing through Handle and leave in one Flush.
        telnet_negotiate(Telnet, TELNET_WILL, TELNET_TELOPT_BINARY);
        telnet_negotiate(Telnet, TELNET_DO, TELNET_TELOPT_BINARY);
        (void)Flush(); // a failure shows again at the first read
    }
}

bool TTelnetTransport::Open(const TTransportSettings& settings) {
    // The callback records the connecting socket so Abort can shut it down; when Abort came first,
    // it shuts the socket down itself.
    TTunnel tunnel = OpenTunnel(settings.Host, settings.Port, settings.Proxy,
                                settings.TimeoutSeconds * 1000, Aborted, [this](int fd) {
                                    std::lock_guard lock(SocketLock);
                                    ConnectingSocket = fd;
                                    if (fd >= 0 && Aborted) ::shutdown(fd, SHUT_RDWR);
                                });
    if (tunnel.Fd < 0) {
        ErrorCode = tunnel.ErrorCode;
        ErrorText = tunnel.ErrorText;
        return false;
    }
    if (settings.KeepAlive) {
        int one = 1;
        ::setsockopt(tunnel.Fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    }
    BoundDeadLink(tunnel.Fd, settings.KeepAliveSeconds, true); // Telnet has no no-op of its own
    Adopt(tunnel.Fd, settings.TerminalType, settings.Rows, settings.Columns, settings.Binary);
    {
        std::lock_guard lock(SocketLock);
        // Aborted may have been set after the connecting socket's last check; shutting Socket down
        // here makes the first Read fail as cancelled.
        if (Aborted) ::shutdown(Socket, SHUT_RDWR);
    }
    if (!Telnet) {
        ErrorCode = ErrorProtocol;
        ErrorText = "Cannot start Telnet.";
        Close();
        return false;
    }
    return true;
}

void TTelnetTransport::OnEvent(telnet_t*, telnet_event_t* event, void* self) {
    static_cast<TTelnetTransport*>(self)->Handle(*event);
}

void TTelnetTransport::Handle(telnet_event_t& event) {
    switch (event.type) {
    case TELNET_EV_DATA:
        Incoming.append(event.data.buffer, event.data.size);
        break;
    case TELNET_EV_SEND:
        Outgoing.append(event.data.buffer, event.data.size);
        break;
    case TELNET_EV_DO:
        // NAWS goes out on DO at once, and again on each Resize while WindowSizeWanted holds.
        if (event.neg.telopt == TELNET_TELOPT_NAWS) {
            WindowSizeWanted = true;
            SendWindowSize();
        }
        break;
    case TELNET_EV_DONT:
        if (event.neg.telopt == TELNET_TELOPT_NAWS) WindowSizeWanted = false;
        break;
    case TELNET_EV_TTYPE:
        // Only the server's SEND request is answered.
        if (event.ttype.cmd == TELNET_TTYPE_SEND) telnet_ttype_is(Telnet, TerminalType.c_str());
        break;
    case TELNET_EV_ERROR:
        ProtocolError = true;
        break;
    default:
        break;
    }
}

void TTelnetTransport::SendWindowSize() {
    // NAWS carries width then height as 16-bit big-endian values: 300 columns and 50 rows give
    // 0x01 0x2C 0x00 0x32. Negative sizes become 0; sizes above 65535 become 65535.
    auto clamp = [](int v) { return static_cast<unsigned>(v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v); };
    unsigned columns = clamp(Columns), rows = clamp(Rows);
    const char size[4] = {static_cast<char>(columns >> 8), static_cast<char>(columns & 0xFF),
                          static_cast<char>(rows >> 8), static_cast<char>(rows & 0xFF)};
    telnet_begin_sb(Telnet, TELNET_TELOPT_NAWS);
    telnet_send(Telnet, size, sizeof size); // escapes a 255 byte
    telnet_finish_sb(Telnet);
}

bool TTelnetTransport::Lost(int error) {
    ErrorCode = Aborted ? ErrorCancelled : ErrorConnectionLost;
    ErrorText = std::string("Connection lost: ") + std::strerror(error);
    return false;
}

// Retries short sends, EINTR and a full socket buffer; a full buffer that stays full for
// WriteStallMs ends the link as ETIMEDOUT. Outgoing is cleared on every exit, so a failed flush
// drops its bytes. MSG_NOSIGNAL makes a closed peer an error, not SIGPIPE.
bool TTelnetTransport::Flush() {
    size_t done = 0;
    while (done < Outgoing.size()) {
        ssize_t n = ::send(Socket, Outgoing.data() + done, Outgoing.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd fd{Socket, POLLOUT, 0};
            if (::poll(&fd, 1, WriteStallMs) > 0) continue;
            Outgoing.clear();
            return Lost(ETIMEDOUT);
        }
        Outgoing.clear();
        // send returning 0 sets no errno, so it is reported as EPIPE.
        return Lost(n < 0 ? errno : EPIPE);
    }
    Outgoing.clear();
    return true;
}

bool TTelnetTransport::Read(std::string& out, size_t max) {
    char buffer[ReadChunk];
    size_t got = 0;
    while (got < max) {
        // MSG_DONTWAIT: Read never blocks, and EAGAIN ends the loop with what was gathered.
        ssize_t n = ::recv(Socket, buffer, std::min(sizeof buffer, max - got), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n < 0) return Lost(errno);
        // A return of 0 is the peer's orderly close: ErrorNone with an empty text, or cancelled
        // after Abort.
        if (n == 0) {
            if (got > 0) break; // hand over the last bytes first
            ErrorCode = Aborted ? ErrorCancelled : ErrorNone;
            ErrorText.clear();
            return false;
        }
        // got counts wire bytes, so max bounds what is received; the text handed over can be
        // shorter once IAC sequences and negotiations are removed.
        got += static_cast<size_t>(n);
        telnet_recv(Telnet, buffer, static_cast<size_t>(n));
        out += Incoming;
        Incoming.clear();
        // Flushing after each chunk sends negotiation answers before more input is read.
        if (!Flush()) return false; // answers to negotiations
        if (ProtocolError) {
            ErrorCode = ErrorProtocol;
            ErrorText = "Telnet protocol error.";
            return false;
        }
    }
    return true;
}

// Outside binary mode a carriage return travels as CR NUL (RFC 854), so a
// server never takes it and the next byte for a CR LF pair; servers decode it
// back to the lone CR that was typed.
bool TTelnetTransport::Write(std::string_view bytes) {
    static constexpr char CrNul[] = {'\r', '\0'};
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // For "ab\rc": "ab", then CR NUL, then "c".
        if (bytes[i] != '\r') continue;
        telnet_send(Telnet, bytes.data() + start, i - start);
        telnet_send(Telnet, CrNul, sizeof CrNul);
        start = i + 1;
    }
    telnet_send(Telnet, bytes.data() + start, bytes.size() - start);
    return Flush();
}

void TTelnetTransport::Resize(int rows, int columns) {
    Rows = rows;
    Columns = columns;
    // Before the server's DO NAWS only the size is kept; Handle sends it when DO arrives.
    if (Telnet && WindowSizeWanted) {
        SendWindowSize();
        (void)Flush(); // a failure shows on the next read
    }
}

void TTelnetTransport::Abort() {
    // Set before the lock, so Open's callback and its check after Adopt see it even if they hold
    // the lock now.
    Aborted = true;
    std::lock_guard lock(SocketLock);
    if (Socket >= 0) ::shutdown(Socket, SHUT_RDWR);
    if (ConnectingSocket >= 0) ::shutdown(ConnectingSocket, SHUT_RDWR);
}

void TTelnetTransport::Close() {
    if (Telnet) {
        telnet_free(Telnet);
        Telnet = nullptr;
    }
    std::lock_guard lock(SocketLock);
    // Socket is reset to -1 under the lock, so a later Abort never shuts down a closed descriptor
    // number.
    if (Socket >= 0) ::close(Socket);
    Socket = -1;
}

} // namespace korvane
