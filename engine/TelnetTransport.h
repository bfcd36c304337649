// Telnet through libtelnet: answers TTYPE with the terminal type and sends
// NAWS (rows and columns), accepts the server's ECHO and SGA, escapes IAC in
// both directions. What one libtelnet call emits leaves in one write, so a
// subnegotiation is never split (busybox telnetd reads a split NAWS as text).
#pragma once

#include "engine/EngineTransport.h"

#include <atomic>
#include <mutex>

struct telnet_t;
union telnet_event_t;

namespace korvane {

class TTelnetTransport : public TEngineTransport {
public:
    ~TTelnetTransport() override { Close(); }
    bool Open(const TTransportSettings& settings) override;
    int Fd() const override { return Socket; }
    bool Read(std::string& out, size_t max) override;
    bool Write(std::string_view bytes) override;
    void Resize(int rows, int columns) override;
    void Abort() override;
    void Close() override;

    // Wraps an already connected socket (a test's socketpair); takes ownership. With
    // binary, BINARY is offered and asked for at once.
    void Adopt(int fd, const std::string& terminalType, int rows, int columns, bool binary = false);

private:
    static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
    void Handle(telnet_event_t& event);
    void SendWindowSize();
    bool Flush();
    bool Lost(int error);

    telnet_t* Telnet = nullptr;
    int Socket = -1;
    int ConnectingSocket = -1; // curl's socket while the connection is made
    std::mutex SocketLock;     // Abort() shuts these down from another thread
    std::atomic<bool> Aborted{false};
    std::string TerminalType;
    int Rows = 24, Columns = 80;
    bool WindowSizeWanted = false; // the server asked DO NAWS
    std::string Incoming;          // data events of the last telnet_recv
    std::string Outgoing;          // send events waiting for one write
    bool ProtocolError = false;
};

} // namespace korvane
