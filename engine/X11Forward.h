// X11 forwarding as ssh does it by default (untrusted): the server gets a made-up cookie;
// each X11 channel it opens is joined to the local display, and the made-up cookie in
// the client's connection setup is swapped for an untrusted one xauth made for this
// connection. A client that does not show the made-up cookie is refused.
#pragma once

#include "engine/PortForwards.h"

#include <libssh/libssh.h>
#include <string>

namespace korvane {

struct TX11Display {
    bool Local = true; // a unix socket (":N", "unix:N"); else TCP to Host:6000+N
    std::string Host;
    int Number = 0;
    int Screen = 0;
    std::string SocketPath() const { return "/tmp/.X11-unix/X" + std::to_string(Number); }
};

// ":N", ":N.S", "unix:N[.S]", "host:N[.S]"; false with why for anything else.
bool ParseX11Display(const std::string& text, TX11Display& display, std::string& why);

// The client's first bytes (connection setup): Wait until whole, then Pass with realData
// in place of fakeData, or Refuse when the protocol or data are not the made-up ones.
TPortForwards::TFilterResult SwapX11Cookie(std::string& bytes, const std::string& protocol,
                                           const std::string& fakeData, const std::string& realData,
                                           std::string& why);

class TX11Forward {
public:
    // Reads DISPLAY and asks xauth for an untrusted cookie (blocking: while the
    // connection opens); false with why when X11 cannot be forwarded.
    bool Prepare(std::string& why);
    // Asks the server on the session channel, before the shell.
    bool Request(ssh_channel channel) const;
    // A channel the server opened: joined to the display and handed to forwards.
    ssh_channel Accept(ssh_session session, TPortForwards& forwards) const;

    const std::string& Display() const { return DisplayText; }

private:
    std::string DisplayText;
    TX11Display Target;
    std::string Protocol;           // "MIT-MAGIC-COOKIE-1"
    std::string RealData, FakeData; // bytes, not hex
};

} // namespace korvane
