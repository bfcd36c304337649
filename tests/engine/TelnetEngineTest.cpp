// The terminal engine over Telnet against busybox telnetd, and the Telnet
// option handling against a libtelnet server over a socketpair.
#include "engine/TelnetTransport.h"
#include "tests/engine/EngineHarness.h"
#include "tests/peers/TelnetdPeer.h"

#include <cstdarg>
#include <cstddef>
#include <gtest/gtest.h>
#include <libtelnet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvane {
namespace {

using testing::TEngineHarness;

TEST(TelnetEngine, LoginShellSeesTheWindowSizeAndItsChanges) {
    testpeers::TTelnetdPeer telnetd;
    auto user = testpeers::TTestUser::Load();
    TEngineHarness h;
    h.Engine.SetRows(30);
    h.Engine.SetColumns(90);
    h.Engine.Connect("127.0.0.1", telnetd.Port(), ProtocolTelnet);
    ASSERT_TRUE(h.WaitConnected()) << h.Engine.ErrorText(h.Engine.LastError());
    EXPECT_TRUE(h.Questions.empty());
    ASSERT_TRUE(h.WaitText("login: "));
    h.Engine.Send(user.Name + "\r");
    ASSERT_TRUE(h.WaitText("Password: "));
    // login prints its prompt before it turns echo off with a flush, which drops a password
    // typed at once: when nothing follows the prompt, the password was lost and goes again.
    const auto answered = [&] {
        return h.Text.find_first_not_of(" \r\n", h.Text.rfind("Password: ") + 10) !=
               std::string::npos;
    };
    for (int tries = 0; tries < 3; ++tries) {
        h.Engine.Send(user.Password + "\r");
        if (h.Queue.PumpUntil(answered, 5000)) break;
    }
    ASSERT_TRUE(h.WaitText("$ ")) << h.Text; // login drops what is typed ahead
    ASSERT_TRUE(h.SetPrompt()) << h.Text;

    TCommandResult size = h.Run("stty size\r", TEngineHarness::Prompt);
    EXPECT_NE(size.Output.find("\n30 90\n"), std::string::npos) << size.ErrorText << size.Output;
    h.Engine.SetRows(50);
    h.Engine.SetColumns(160);
    size = h.Run("stty size\r", TEngineHarness::Prompt);
    EXPECT_NE(size.Output.find("\n50 160\n"), std::string::npos) << size.ErrorText << size.Output;

    h.Engine.Send("exit\r");
    ASSERT_TRUE(h.WaitDisconnected());
    EXPECT_EQ(h.Engine.LastError(), 0);
}

TEST(TelnetEngine, RefusedPort) {
    TEngineHarness h;
    h.Engine.Connect("127.0.0.1", testpeers::FreePort(), ProtocolTelnet);
    ASSERT_TRUE(h.WaitDisconnected());
    EXPECT_EQ(h.Engine.LastError(), ErrorConnectionRefused);
}

// A libtelnet server on the other end of a socketpair.
struct TServer {
    static constexpr telnet_telopt_t Options[] = {
        {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},
        {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
        {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
        {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
        {-1, 0, 0},
    };
    int Fd;
    telnet_t* Telnet;
    std::string Data, TerminalType;
    std::vector<std::string> WindowSizes; // one entry per NAWS subnegotiation
    bool ClientWillTtype = false;
    bool ClientWillBinary = false, ClientDoBinary = false;

    explicit TServer(int fd) : Fd(fd), Telnet(telnet_init(Options, OnEvent, 0, this)) {}
    ~TServer() {
        telnet_free(Telnet);
        ::close(Fd);
    }
    static void OnEvent(telnet_t*, telnet_event_t* e, void* self) {
        auto& s = *static_cast<TServer*>(self);
        switch (e->type) {
        case TELNET_EV_SEND:
            (void)::write(s.Fd, e->data.buffer, e->data.size);
            break;
        case TELNET_EV_DATA:
            s.Data.append(e->data.buffer, e->data.size);
            break;
        case TELNET_EV_WILL:
            if (e->neg.telopt == TELNET_TELOPT_TTYPE) s.ClientWillTtype = true;
            if (e->neg.telopt == TELNET_TELOPT_BINARY) s.ClientWillBinary = true;
            break;
        case TELNET_EV_DO:
            if (e->neg.telopt == TELNET_TELOPT_BINARY) s.ClientDoBinary = true;
            break;
        case TELNET_EV_TTYPE:
            if (e->ttype.cmd == TELNET_TTYPE_IS) s.TerminalType = e->ttype.name;
            break;
        case TELNET_EV_SUBNEGOTIATION:
            if (e->sub.telopt == TELNET_TELOPT_NAWS)
                s.WindowSizes.emplace_back(e->sub.buffer, e->sub.size);
            break;
        default:
            break;
        }
    }
    void Pump() {
        char buffer[4096];
        ssize_t n;
        while ((n = ::recv(Fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            telnet_recv(Telnet, buffer, static_cast<size_t>(n));
    }
};

// Both ends run in this thread: each step moves bytes one way and back.
TEST(TelnetOptions, TerminalTypeWindowSizeAndIacEscaping) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    TTelnetTransport client;
    client.Adopt(fds[0], "vt100", 24, 80);
    TServer server(fds[1]);
    std::string received;
    auto exchange = [&] {
        for (int round = 0; round < 4; ++round) {
            ASSERT_TRUE(client.Read(received, 1 << 16));
            server.Pump();
        }
    };

    telnet_negotiate(server.Telnet, TELNET_DO, TELNET_TELOPT_TTYPE);
    telnet_negotiate(server.Telnet, TELNET_DO, TELNET_TELOPT_NAWS);
    telnet_negotiate(server.Telnet, TELNET_WILL, TELNET_TELOPT_ECHO);
    exchange();
    EXPECT_TRUE(server.ClientWillTtype);
    telnet_ttype_send(server.Telnet);
    exchange();
    EXPECT_EQ(server.TerminalType, "vt100");
    ASSERT_EQ(server.WindowSizes.size(), 1u);
    EXPECT_EQ(server.WindowSizes[0], std::string("\x00\x50\x00\x18", 4));

    // 255 columns: the size byte equal to IAC is doubled on the wire and arrives whole.
    client.Resize(40, 255);
    exchange();
    ASSERT_EQ(server.WindowSizes.size(), 2u);
    EXPECT_EQ(server.WindowSizes[1], std::string("\x00\xff\x00\x28", 4));

    const std::string binary("a\xff"
                             "b\xff\xff"
                             "c",
                             6);
    ASSERT_TRUE(client.Write(binary));
    telnet_send(server.Telnet, binary.data(), binary.size());
    exchange();
    EXPECT_EQ(server.Data, binary);
    EXPECT_EQ(received, binary);

    // A typed Enter (a lone CR) travels as CR NUL, so no server reads CR LF into it.
    server.Data.clear();
    ASSERT_TRUE(client.Write("ls\rx\r\n"));
    exchange();
    EXPECT_EQ(server.Data, std::string("ls\r\0x\r\0\n", 8));
}

// BINARY is offered and asked for by a connection in a legacy encoding only; 8-bit text
// and a doubled IAC arrive whole either way.
TEST(TelnetOptions, BinaryOnlyWhenAsked) {
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary);
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        TTelnetTransport client;
        client.Adopt(fds[0], "vt100", 24, 80, binary);
        TServer server(fds[1]);
        std::string received;
        const std::string text("\xC4\xE3\xFF\xF0\xD2", 5);
        ASSERT_TRUE(client.Write(text));
        for (int round = 0; round < 4; ++round) {
            server.Pump();
            ASSERT_TRUE(client.Read(received, 1 << 16));
        }
        EXPECT_EQ(server.ClientWillBinary, binary);
        EXPECT_EQ(server.ClientDoBinary, binary);
        EXPECT_EQ(server.Data, text);
    }
}

} // namespace
} // namespace korvane
