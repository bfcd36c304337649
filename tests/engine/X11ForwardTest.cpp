// X11 forwarding: DISPLAY names, the swap of the made-up cookie in a client's connection
// setup, and end to end against the real sshd and an Xvfb that admits only its cookies:
// xdpyinfo in the remote shell opens the display of this machine only through the
// untrusted cookie xauth made for the connection.
#include "engine/X11Forward.h"

#include "tests/engine/EngineHarness.h"
#include "tests/peers/SshdPeer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane {
namespace {

using testing::TEngineHarness;
using testpeers::TPeerFolder;
using testpeers::TPeerProcess;
using testpeers::TSshdPeer;
using R = TPortForwards::TFilterResult;

TEST(X11Display, NamesAreParsedOrRefused) {
    struct TCase {
        const char* Text;
        bool Valid;
        bool Local = false;
        const char* Host = "";
        int Number = 0, Screen = 0;
    };
    for (const TCase& c : {
             TCase{":0", true, true, "", 0, 0},
             TCase{":10.2", true, true, "", 10, 2},
             TCase{"unix:3", true, true, "", 3, 0},
             TCase{"localhost:11.0", true, false, "localhost", 11, 0},
             TCase{"[::1]:5", true, false, "[::1]", 5, 0},
             TCase{"x.example:59535", true, false, "x.example", 59535, 0},
             TCase{"", false},
             TCase{"0", false},
             TCase{":", false},
             TCase{":x", false},
             TCase{":1.", false},
             TCase{":-1", false},
             TCase{":59536", false},
             TCase{"host:", false},
             TCase{":1.2.3", false},
         }) {
        SCOPED_TRACE(c.Text);
        TX11Display d;
        std::string why;
        ASSERT_EQ(ParseX11Display(c.Text, d, why), c.Valid) << why;
        if (!c.Valid) {
            EXPECT_NE(why.find(c.Text), std::string::npos);
            continue;
        }
        EXPECT_EQ(d.Local, c.Local);
        EXPECT_EQ(d.Host, c.Host);
        EXPECT_EQ(d.Number, c.Number);
        EXPECT_EQ(d.Screen, c.Screen);
    }
    TX11Display d;
    std::string why;
    ASSERT_TRUE(ParseX11Display(":7", d, why));
    EXPECT_EQ(d.SocketPath(), "/tmp/.X11-unix/X7");
}

// A connection setup as a client sends it, with what follows it.
std::string SetupPacket(char order, const std::string& name, const std::string& data,
                        const std::string& after = "") {
    auto card16 = [&](size_t v) {
        const char hi = static_cast<char>(v >> 8), lo = static_cast<char>(v & 255);
        return order == 'B' ? std::string{hi, lo} : std::string{lo, hi};
    };
    auto padded = [](std::string s) { return s + std::string((4 - s.size() % 4) % 4, '\0'); };
    return std::string{order, 0} + card16(11) + card16(0) + card16(name.size()) +
           card16(data.size()) + std::string(2, '\0') + padded(name) + padded(data) + after;
}

TEST(X11Cookie, TheMadeUpCookieIsSwappedAndAnyOtherRefused) {
    const std::string proto = "MIT-MAGIC-COOKIE-1";
    const std::string fake(16, '\x5a'), real = "0123456789abcdef";
    for (char order : {'B', 'l'}) {
        SCOPED_TRACE(order);
        const std::string sent = SetupPacket(order, proto, fake, "next request");
        // Every part of the setup waits for the rest; the whole passes swapped.
        for (size_t cut = 0; cut < sent.size() - 12; ++cut) {
            std::string part = sent.substr(0, cut), why;
            ASSERT_EQ(SwapX11Cookie(part, proto, fake, real, why), R::Wait) << cut;
        }
        std::string bytes = sent, why;
        ASSERT_EQ(SwapX11Cookie(bytes, proto, fake, real, why), R::Pass);
        EXPECT_EQ(bytes, SetupPacket(order, proto, real, "next request"));
    }
    std::string wrongByte = fake;
    wrongByte[15] ^= 1;
    for (std::string bytes :
         {SetupPacket('l', proto, wrongByte), SetupPacket('l', proto, fake + "abcd"),
          SetupPacket('B', "XDM-AUTHORIZATION-1", fake), SetupPacket('l', "", ""),
          SetupPacket('l', proto, real), SetupPacket('L', proto, fake)}) {
        std::string why;
        EXPECT_EQ(SwapX11Cookie(bytes, proto, fake, real, why), R::Refuse);
        EXPECT_NE(why.find("refused"), std::string::npos);
    }
}

// Xvfb on a display of its own that admits only the cookie of its authority file.
// -noreset: a reset after the last client would drop the cookies xauth made.
struct TXvfb {
    TPeerFolder Folder;
    TPeerProcess Process;
    std::string Authority = Folder.File("Xauthority");
    int Number = 0;
    TXvfb() {
        struct stat info {};
        for (Number = 100 + ::getpid() % 800;
             ::stat(("/tmp/.X" + std::to_string(Number) + "-lock").c_str(), &info) == 0 ||
             ::stat(Socket().c_str(), &info) == 0;
             ++Number) {
        }
        const std::string add = "xauth -f " + Authority + " add :" + std::to_string(Number) +
                                " . 00112233445566778899aabbccddeeff 2>/dev/null";
        if (std::system(add.c_str()) != 0) throw std::runtime_error("xauth add failed");
        Process.Start({"/usr/bin/Xvfb", ":" + std::to_string(Number), "-auth", Authority,
                       "-nolisten", "tcp", "-noreset"},
                      Folder.File("xvfb.log"));
        for (int i = 0; i < 5000 && ::stat(Socket().c_str(), &info) != 0; ++i)
            ::usleep(1000);
    }
    std::string Socket() const { return "/tmp/.X11-unix/X" + std::to_string(Number); }
    std::string Display() const { return ":" + std::to_string(Number); }
};

struct TX11Shell : TEngineHarness {
    explicit TX11Shell(TSshdPeer& sshd, bool forward) {
        UsePassword(sshd.User().Name, sshd.User().Password);
        Engine.SetForwardX11(forward);
        Engine.Connect("127.0.0.1", sshd.Port(), ProtocolSSH2);
    }
    // Runs xdpyinfo there: "x11ok" when it opened the display; with the DISPLAY set there.
    std::string TryDisplay() {
        const size_t from = Text.size();
        Engine.Send("xdpyinfo >/dev/null 2>&1 && echo x11''ok || echo x11''no; "
                    "echo \"disp=${DISPLAY:-unset}\"; echo tri''ed\r");
        if (!Pump([&] { return Text.find("tried", from) != std::string::npos; }))
            return "(no answer)";
        return Text.substr(from);
    }
};

TEST(X11Forwarding, RemoteProgramsReachTheLocalDisplayOnlyWhenAsked) {
    TXvfb xvfb;
    TSshdPeer sshd({"ed25519"}, false, "X11Forwarding yes\n");
    ::setenv("DISPLAY", xvfb.Display().c_str(), 1);
    ::setenv("XAUTHORITY", xvfb.Authority.c_str(), 1);
    {
        TX11Shell h(sshd, true);
        ASSERT_TRUE(h.WaitConnected()) << h.Engine.ErrorText(h.Engine.LastError());
        EXPECT_NE(h.Engine.StateText(StateConnected).find("X11 forwarded"), std::string::npos)
            << h.Engine.StateText(StateConnected);
        ASSERT_TRUE(h.SetPrompt());
        // Twice: each X client is a channel of its own.
        for (int i = 0; i < 2; ++i) {
            const std::string answer = h.TryDisplay();
            EXPECT_NE(answer.find("x11ok"), std::string::npos) << answer;
            EXPECT_NE(answer.find("disp=localhost:"), std::string::npos) << answer;
        }
    }
    {
        TX11Shell h(sshd, false);
        ASSERT_TRUE(h.WaitConnected());
        ASSERT_TRUE(h.SetPrompt());
        const std::string answer = h.TryDisplay();
        EXPECT_NE(answer.find("disp=unset"), std::string::npos) << answer;
    }
    ::unsetenv("DISPLAY");
    ::unsetenv("XAUTHORITY");
}

// Without an X server here the connection works and says why X11 is not forwarded.
TEST(X11Forwarding, NoDisplayHereIsToldAndTheShellStillWorks) {
    TSshdPeer sshd({"ed25519"}, false, "X11Forwarding yes\n");
    TXvfb unused; // a display number nobody serves once it stops
    unused.Process.Stop();
    struct TCase {
        const char* Display; // nullptr: unset
        const char* Told;
    };
    const std::string silent = unused.Display();
    for (const TCase& c :
         {TCase{nullptr, "DISPLAY is not set"}, TCase{silent.c_str(), "is it running?"},
          TCase{"host:x", "not understood"}}) {
        SCOPED_TRACE(c.Told);
        if (c.Display)
            ::setenv("DISPLAY", c.Display, 1);
        else
            ::unsetenv("DISPLAY");
        TX11Shell h(sshd, true);
        ASSERT_TRUE(h.WaitConnected()) << h.Engine.ErrorText(h.Engine.LastError());
        EXPECT_NE(h.Engine.StateText(StateConnected).find(c.Told), std::string::npos)
            << h.Engine.StateText(StateConnected);
        ASSERT_TRUE(h.SetPrompt());
        EXPECT_NE(h.TryDisplay().find("disp=unset"), std::string::npos);
    }
    ::unsetenv("DISPLAY");
}

} // namespace
} // namespace korvane
