// One terminal connection as the engine's worker drives it: open (connect,
// log in, start the shell), read what has arrived, write, resize, close.
// Everything except Abort() runs on the worker thread.
#pragma once

#include "engine/Credentials.h"
#include "engine/Dispatcher.h"
#include "engine/ForwardRule.h"
#include "engine/ForwardStatus.h"
#include "engine/HostKeys.h"
#include "engine/JumpChain.h"
#include "engine/ProxyTunnel.h"
#include "engine/SshLogin.h"

#include <functional>
#include <poll.h>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// A terminal connection's settings: an SSH login's (the Telnet and local shell transports
// use what applies to them) and the terminal's.
struct TTransportSettings : TSshLoginParams {
    std::string TerminalType = "vt100";
    int Rows = 24;
    int Columns = 80;
    bool Binary = false;     // Telnet: 8-bit text, negotiated as BINARY both ways
    bool SendLocale = true;  // SSH: our LANG and LC_* go along (not for legacy encodings)
    std::string Environment; // SSH: the connection's "NAME=VALUE ..." (SshEnvironment.h)
    std::vector<TForwardRule> Forwards; // SSH: the connection's own; the config's come after
    bool ForwardAgent = false;          // SSH: the server may use the local agent (or the config's)
    bool ForwardX11 = false; // SSH: X11 programs there show on DISPLAY here (or the config's)
};

class TEngineTransport {
public:
    virtual ~TEngineTransport() = default;
    // Blocking. False: ErrorCode/ErrorText say why and nothing is left open.
    [[nodiscard]] virtual bool Open(const TTransportSettings& settings) = 0;
    virtual int Fd() const = 0; // poll it for input
    // Appends at most max received bytes to out. False when the connection
    // ended: ErrorCode 0 when the server closed it, otherwise why.
    [[nodiscard]] virtual bool Read(std::string& out, size_t max) = 0;
    [[nodiscard]] virtual bool Write(std::string_view bytes) = 0;
    virtual void Resize(int rows, int columns) = 0;
    // Traffic that keeps an idle link (and the NAT on its way) alive.
    virtual void KeepAlive() {}
    // Work beside the shell (port forwards): true when anything moved, so the worker
    // looks again before it waits; AddPollFds names what it waits on for it.
    virtual bool Service() { return false; }
    virtual void AddPollFds(std::vector<pollfd>& fds) const { (void)fds; }
    // SSH: port forwards started or closed while connected, and what they all do.
    virtual void AddForward(const TForwardRule& spec) { (void)spec; }
    virtual void CloseForward(int id) { (void)id; }
    virtual std::vector<TForwardStatus> ForwardStatus() const { return {}; }
    virtual void Abort() = 0; // thread-safe, idempotent
    virtual void Close() = 0;

    int ErrorCode = 0;
    std::string ErrorText;
    // Shown beside the state while connected: what of the settings was not followed.
    std::string Notice;
    bool NoticeChanged = false; // set when Notice changed after Open; the worker passes it on
};

} // namespace korvane
