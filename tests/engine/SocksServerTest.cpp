// The SOCKS server side of a dynamic forward, fed whole, byte by byte and in random
// pieces: what it answers, where it connects, what it refuses.
#include "engine/SocksServer.h"

#include <gtest/gtest.h>
#include <random>

namespace korvane {
namespace {

using TStatus = TSocksServer::TStatus;
using namespace std::string_literals;

// One scenario, fed to a fresh TSocksServer: Input is the whole client stream, Status the answer
// that ends feeding, and Reply everything the server wrote before that. Host, Port and Leftover
// carry values only for Connect; every other entry expects them empty and zero, because Feed below
// clears them.
struct TCase {
    const char* Name;
    std::string Input;
    TStatus Status;
    std::string Reply; // sent back before the channel opens
    std::string Host;
    int Port;
    // The bytes that follow the request and belong to the tunnelled stream, such as "GET" after
    // the request with an empty user.
    std::string Leftover;
};

// Greeting5 prefixes most SOCKS5 inputs, so each entry only spells out its request. Chosen5 begins
// every SOCKS5 Reply that gets past the greeting; the two greetings refused outright answer
// differently.
const std::string Greeting5 = "\x05\x01\x00"s;
const std::string Chosen5 = "\x05\x00"s;

// The first test runs each entry seven ways: whole, byte by byte and in five random splits. The
// Connect entries also supply the prefixes of the second test.
const TCase Cases[] = {
    {"socks4 address", "\x04\x01\x00\x50\x0a\x01\x02\x03user\0"s, TStatus::Connect, "", "10.1.2.3",
     80, ""},
    {"socks4 empty user, data after", "\x04\x01\x1f\x90\x7f\x00\x00\x01\0GET"s, TStatus::Connect,
     "", "127.0.0.1", 8080, "GET"},
    {"socks4a name", "\x04\x01\x00\x16\x00\x00\x00\x01me\0localhost\0"s, TStatus::Connect, "",
     "localhost", 22, ""},
    {"socks5 name", Greeting5 + "\x05\x01\x00\x03\x09localhost\x00\x16"s, TStatus::Connect, Chosen5,
     "localhost", 22, ""},
    {"socks5 ipv4 among methods", "\x05\x03\x02\x01\x00\x05\x01\x00\x01\xc0\xa8\x00\x01\x01\xbb"s,
     TStatus::Connect, Chosen5, "192.168.0.1", 443, ""},
    {"socks5 ipv6", Greeting5 + "\x05\x01\x00\x04"s + std::string(15, '\0') + "\x01\x00\x35"s,
     TStatus::Connect, Chosen5, "::1", 53, ""},
    {"socks5, much data in the same piece",
     Greeting5 + "\x05\x01\x00\x01\x0a\x00\x00\x01\x00\x50"s + std::string(3000, 'd'),
     TStatus::Connect, Chosen5, "10.0.0.1", 80, std::string(3000, 'd')},
    // Refused: each gets the refusal its version defines, or none where there is none.
    {"not socks", "GET / HTTP/1.1\r\n"s, TStatus::Failed, "", "", 0, ""},
    {"socks4 bind", "\x04\x02\x00\x50\x0a\x01\x02\x03\0"s, TStatus::Failed, "\x00\x5b\0\0\0\0\0\0"s,
     "", 0, ""},
    {"socks4 port 0", "\x04\x01\x00\x00\x0a\x01\x02\x03\0"s, TStatus::Failed,
     "\x00\x5b\0\0\0\0\0\0"s, "", 0, ""},
    {"socks4a empty name", "\x04\x01\x00\x16\x00\x00\x00\x01\0\0"s, TStatus::Failed,
     "\x00\x5b\0\0\0\0\0\0"s, "", 0, ""},
    {"socks4a name with a line break", "\x04\x01\x00\x16\x00\x00\x00\x01\0a\nb\0"s, TStatus::Failed,
     "\x00\x5b\0\0\0\0\0\0"s, "", 0, ""},
    {"socks5 wants a password", "\x05\x01\x02"s, TStatus::Failed, "\x05\xff"s, "", 0, ""},
    {"socks5 no methods", "\x05\x00\x05"s, TStatus::Failed, "\x05\xff"s, "", 0, ""},
    {"socks5 udp associate", Greeting5 + "\x05\x03\x00\x01\x7f\x00\x00\x01\x00\x35"s,
     TStatus::Failed, Chosen5 + "\x05\x07\x00\x01\0\0\0\0\0\0"s, "", 0, ""},
    {"socks5 address type 9", Greeting5 + "\x05\x01\x00\x09\x01\x02"s, TStatus::Failed,
     Chosen5 + "\x05\x08\x00\x01\0\0\0\0\0\0"s, "", 0, ""},
    {"socks5 name with NUL", Greeting5 + "\x05\x01\x00\x03\x03\x61\x00\x62\x00\x16"s,
     TStatus::Failed, Chosen5 + "\x05\x08\x00\x01\0\0\0\0\0\0"s, "", 0, ""},
    {"socks5 wrong request version", Greeting5 + "\x04\x01\x00\x01\x7f\x00\x00\x01\x00\x16"s,
     TStatus::Failed, Chosen5 + "\x05\x01\x00\x01\0\0\0\0\0\0"s, "", 0, ""},
    // Never ends: dropped once it passes the limit instead of buffered on.
    {"socks4 endless user", "\x04\x01\x00\x50\x0a\x01\x02\x03"s + std::string(2000, 'u'),
     TStatus::Failed, "", "", 0, ""},
    {"socks4a endless name", "\x04\x01\x00\x16\x00\x00\x00\x01\0"s + std::string(2000, 'h'),
     TStatus::Failed, "", "", 0, ""},
};

// Only Status and Reply come from the server on every path. The other fields stay empty or zero
// unless the handshake ended in Connect.
struct TOutcome {
    TStatus Status;
    std::string Reply, Host, Leftover;
    int Port;
};

// Feeds the pieces; stops at the first answer other than NeedMore, as a relay does.
TOutcome Feed(const std::string& input, const std::vector<size_t>& cuts) {
    // A new server per call, so no state carries over from one split of the same input to the
    // next.
    TSocksServer socks;
    // Starting at NeedMore makes the loop run at least once, even with no cuts.
    TOutcome o{TStatus::NeedMore, {}, {}, {}, 0};
    size_t at = 0;
    // k cuts give k+1 pieces, and the last one ends at input.size(). For example, 8 bytes with
    // cuts {3,5} are fed as [0,3), [3,5), [5,8). Feeding stops at the first answer, so pieces
    // after it are never given to the server.
    for (size_t i = 0; i <= cuts.size() && o.Status == TStatus::NeedMore; ++i) {
        const size_t end = i < cuts.size() ? cuts[i] : input.size();
        // Reply has to collect across calls. Fed byte by byte, the greeting's answer and a later
        // refusal come from different calls, yet the expected Reply holds both.
        o.Status = socks.Feed(std::string_view(input).substr(at, end - at), o.Reply);
        at = end;
    }
    // Bytes after the request that came in the same piece stay for the channel.
    o.Leftover = socks.Leftover() + input.substr(at);
    // Host and port are read only when the server agreed to connect.
    if (o.Status == TStatus::Connect) {
        o.Host = socks.Host();
        o.Port = socks.Port();
    } else {
        // On NeedMore or Failed, whatever the server kept and the unfed tail are thrown away, so
        // refused entries compare against "".
        o.Leftover.clear();
        // Every failure needs an error text, including the endless inputs that get no reply bytes.
        if (o.Status == TStatus::Failed) EXPECT_FALSE(socks.Error().empty());
    }
    return o;
}

TEST(SocksServer, HandshakesWholeBytewiseAndInRandomPieces) {
    // A fixed seed gives the same random splits on each run, so a failing split reproduces.
    std::mt19937 random(7);
    for (const TCase& c : Cases) {
        // An empty cut list feeds the whole input in one call.
        std::vector<std::vector<size_t>> splits = {{}};
        std::vector<size_t> bytewise;
        // A cut at every position from 1 to size-1 gives size pieces of one byte each.
        for (size_t i = 1; i < c.Input.size(); ++i)
            bytewise.push_back(i);
        splits.push_back(bytewise);
        // Five random splits, each inner position cut with a chance of one in four.
        for (int n = 0; n < 5; ++n) {
            std::vector<size_t> cuts;
            for (size_t i = 1; i < c.Input.size(); ++i)
                if (random() % 4 == 0) cuts.push_back(i);
            splits.push_back(cuts);
        }
        for (const auto& cuts : splits) {
            // The cut count in the trace tells the seven splits of one entry apart.
            SCOPED_TRACE(std::string(c.Name) + ", " + std::to_string(cuts.size()) + " cuts");
            TOutcome o = Feed(c.Input, cuts);
            EXPECT_EQ(o.Status, c.Status);
            EXPECT_EQ(o.Reply, c.Reply);
            EXPECT_EQ(o.Host, c.Host);
            EXPECT_EQ(o.Port, c.Port);
            EXPECT_EQ(o.Leftover, c.Leftover);
        }
    }
}

TEST(SocksServer, IncompleteRequestsWaitForMore) {
    for (const TCase& c : Cases) {
        if (c.Status != TStatus::Connect) continue;
        SCOPED_TRACE(c.Name);
        // Every proper prefix of a good request asks for more and answers no request yet.
        const size_t whole = c.Input.size() - c.Leftover.size();
        // n = 0 feeds an empty view, which must also ask for more.
        for (size_t n = 0; n < whole; ++n) {
            TSocksServer socks;
            std::string reply;
            EXPECT_EQ(socks.Feed(std::string_view(c.Input).substr(0, n), reply), TStatus::NeedMore)
                << n;
            // A SOCKS5 prefix that already holds the full greeting may have answered with Chosen5.
            // No other bytes may go out before the request is complete.
            EXPECT_TRUE(reply.empty() || reply == Chosen5) << n;
        }
    }
}

TEST(SocksServer, FinalRepliesFollowTheClientsVersion) {
    TSocksServer four, five;
    std::string reply;
    // Both handshakes must reach Connect before Reply(bool) is asked for the success and failure
    // answers. Each version's pair differs only in its status byte.
    ASSERT_EQ(four.Feed("\x04\x01\x00\x50\x0a\x01\x02\x03\0"s, reply), TStatus::Connect);
    ASSERT_EQ(five.Feed(Greeting5 + "\x05\x01\x00\x01\x0a\x01\x02\x03\x00\x50"s, reply),
              TStatus::Connect);
    EXPECT_EQ(four.Reply(true), "\x00\x5a\0\0\0\0\0\0"s);
    EXPECT_EQ(four.Reply(false), "\x00\x5b\0\0\0\0\0\0"s);
    EXPECT_EQ(five.Reply(true), "\x05\x00\x00\x01\0\0\0\0\0\0"s);
    EXPECT_EQ(five.Reply(false), "\x05\x01\x00\x01\0\0\0\0\0\0"s);
}

} // namespace
} // namespace korvane
