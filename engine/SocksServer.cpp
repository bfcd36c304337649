/*
 * Parses a SOCKS handshake a piece at a time: Feed appends bytes to Pending, and Parse dispatches
 * on the first byte, 4 to Socks4 and 5 to the greeting and then the request. Each step answers
 * NeedMore until its whole message is buffered. A complete request is erased from Pending, leaving
 * the client's later bytes as Leftover, and sets Step to Done. Fail sets Done too, records Why,
 * clears the host and appends the refusal. Reply answers in the version recorded here.
 */
#include "engine/SocksServer.h"

#include <arpa/inet.h>

namespace korvane {
namespace {

// SOCKS4 reply codes, and SOCKS5's.
constexpr char Socks4Granted = 0x5a, Socks4Rejected = 0x5b;
constexpr char Socks5Ok = 0x00, Socks5Failure = 0x01, Socks5CommandNotSupported = 0x07,
               Socks5AddressNotSupported = 0x08, Socks5NoAcceptableMethod = char(0xff);
constexpr unsigned char CommandConnect = 1;

// Unsigned, so bytes of 0x80 and up do not turn negative when shifted or compared.
unsigned char Byte(const std::string& s, size_t i) {
    return static_cast<unsigned char>(s[i]);
}

// A name goes to the server as an SSH string: nothing a log or a shell could act on.
bool IsHostName(std::string_view name) {
    // Space, control bytes, DEL and every byte from 0x80 up are refused, so non-ASCII names fail.
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (c <= ' ' || c >= 0x7f) return false;
    return true;
}

} // namespace

TSocksServer::TStatus TSocksServer::Fail(const std::string& why, std::string& reply,
                                         std::string_view refusal) {
    reply.append(refusal);
    Why = why;
    Step = TStep::Done;
    TargetHost.clear();
    return TStatus::Failed;
}

TSocksServer::TStatus TSocksServer::Feed(std::string_view bytes, std::string& reply) {
    // Done is final: later bytes are neither buffered nor parsed, and Why tells success from
    // failure.
    if (Step == TStep::Done) return Why.empty() ? TStatus::Connect : TStatus::Failed;
    Pending.append(bytes);
    const TStatus status = Parse(reply);
    // Bytes after a whole request are the client's data; only a request that never ends
    // is too long.
    if (status == TStatus::NeedMore && Pending.size() > MaxSocksHandshake)
        return Fail("SOCKS request too long", reply);
    return status;
}

TSocksServer::TStatus TSocksServer::Parse(std::string& reply) {
    if (Step == TStep::Start) {
        if (Pending.empty()) return TStatus::NeedMore;
        SocksVersion = Byte(Pending, 0);
        if (SocksVersion == 4) return Socks4(reply);
        if (SocksVersion != 5) return Fail("not a SOCKS 4 or 5 client", reply);
        Step = TStep::Greeting5;
    }
    if (Step == TStep::Greeting5) {
        TStatus s = Socks5Greeting(reply);
        // Connect from the greeting means go on to the request in this same call, as a client may
        // send both at once.
        if (s != TStatus::Connect) return s;
    }
    return Socks5Request(reply);
}

// VN CD DSTPORT(2) DSTIP(4) USERID NUL [HOST NUL when DSTIP is 0.0.0.x, x != 0]
TSocksServer::TStatus TSocksServer::Socks4(std::string& reply) {
    const std::string refusal{0, Socks4Rejected, 0, 0, 0, 0, 0, 0};
    // Eight fixed bytes plus at least the user id's NUL; the search for that NUL starts at offset
    // 8.
    if (Pending.size() < 9) return TStatus::NeedMore;
    const size_t userEnd = Pending.find('\0', 8);
    if (userEnd == std::string::npos) return TStatus::NeedMore;
    if (Byte(Pending, 1) != CommandConnect)
        return Fail("SOCKS4 command other than CONNECT", reply, refusal);
    // Big-endian: bytes 0x1F 0x90 give 8080.
    TargetPort = Byte(Pending, 2) << 8 | Byte(Pending, 3);
    size_t end = userEnd + 1;
    Socks4a = Byte(Pending, 4) == 0 && Byte(Pending, 5) == 0 && Byte(Pending, 6) == 0 &&
              Byte(Pending, 7) != 0;
    if (Socks4a) {
        const size_t hostEnd = Pending.find('\0', end);
        if (hostEnd == std::string::npos) return TStatus::NeedMore;
        TargetHost = Pending.substr(end, hostEnd - end);
        end = hostEnd + 1;
        if (!IsHostName(TargetHost)) return Fail("bad SOCKS4a host name", reply, refusal);
    } else {
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, Pending.data() + 4, text, sizeof text);
        TargetHost = text;
    }
    if (TargetPort == 0) return Fail("SOCKS request for port 0", reply, refusal);
    Pending.erase(0, end);
    Step = TStep::Done;
    return TStatus::Connect;
}

// VER NMETHODS METHODS...: only "no authentication" (0) is offered.
TSocksServer::TStatus TSocksServer::Socks5Greeting(std::string& reply) {
    if (Pending.size() < 2) return TStatus::NeedMore;
    const size_t count = Byte(Pending, 1);
    if (Pending.size() < 2 + count) return TStatus::NeedMore;
    // Method 0 must be among the count bytes after the header: 05 02 02 00 is accepted, and 05 01
    // 02 is refused with 05 FF.
    if (Pending.find('\0', 2) >= 2 + count)
        return Fail("the SOCKS5 client wants authentication", reply,
                    std::string{5, Socks5NoAcceptableMethod});
    reply.append({5, 0});
    Pending.erase(0, 2 + count);
    Step = TStep::Request5;
    return TStatus::Connect; // on to the request
}

// VER CMD RSV ATYP DST.ADDR DST.PORT(2)
TSocksServer::TStatus TSocksServer::Socks5Request(std::string& reply) {
    auto refusal = [](char code) { return std::string{5, code, 0, 1, 0, 0, 0, 0, 0, 0}; };
    // Five bytes, since for a name (type 3) byte 4 holds its length.
    if (Pending.size() < 5) return TStatus::NeedMore;
    if (Byte(Pending, 0) != 5) return Fail("bad SOCKS5 request", reply, refusal(Socks5Failure));
    const unsigned char type = Byte(Pending, 3);
    size_t addressLength;
    if (type == 1)
        addressLength = 4;
    else if (type == 4)
        addressLength = 16;
    else if (type == 3)
        addressLength = 1 + Byte(Pending, 4);
    else
        return Fail("unknown SOCKS5 address type", reply, refusal(Socks5AddressNotSupported));
    // Header 4, address, port 2: the name "example.org" gives addressLength 12 and end 18.
    const size_t end = 4 + addressLength + 2;
    if (Pending.size() < end) return TStatus::NeedMore;
    // The command is checked only once the whole request is here; an unknown address type is
    // refused before that.
    if (Byte(Pending, 1) != CommandConnect)
        return Fail("SOCKS5 command other than CONNECT", reply, refusal(Socks5CommandNotSupported));
    if (type == 3) {
        // A zero-length name gives "" and is refused by IsHostName.
        TargetHost = Pending.substr(5, addressLength - 1);
        if (!IsHostName(TargetHost))
            return Fail("bad SOCKS5 host name", reply, refusal(Socks5AddressNotSupported));
    } else {
        char text[INET6_ADDRSTRLEN];
        inet_ntop(type == 1 ? AF_INET : AF_INET6, Pending.data() + 4, text, sizeof text);
        TargetHost = text;
    }
    TargetPort = Byte(Pending, end - 2) << 8 | Byte(Pending, end - 1);
    if (TargetPort == 0) return Fail("SOCKS request for port 0", reply, refusal(Socks5Failure));
    Pending.erase(0, end);
    Step = TStep::Done;
    return TStatus::Connect;
}

// Any version other than 4 gets the SOCKS5 form.
std::string TSocksServer::Reply(bool granted) const {
    if (SocksVersion == 4)
        return std::string{0, granted ? Socks4Granted : Socks4Rejected, 0, 0, 0, 0, 0, 0};
    // The bound address is not known (the server does not tell it): 0.0.0.0:0, as OpenSSH.
    return std::string{5, granted ? Socks5Ok : Socks5Failure, 0, 1, 0, 0, 0, 0, 0, 0};
}

} // namespace korvane
