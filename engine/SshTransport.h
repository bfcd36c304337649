// SSH2 interactive shell: the environment (SshEnvironment.h), a pty of the terminal
// type and size, then a shell.
#pragma once

#include "engine/EngineTransport.h"
#include "engine/PortForwards.h"
#include "engine/SshHostIndex.h"
#include "engine/SshLogin.h"
#include "engine/X11Forward.h"

#include <libssh/callbacks.h>
#include <memory>

namespace korvane {

class TSshTransport : public TEngineTransport {
public:
    ~TSshTransport() override { Close(); }
    bool Open(const TTransportSettings& settings) override;
    int Fd() const override;
    bool Read(std::string& out, size_t max) override;
    bool Write(std::string_view bytes) override;
    void Resize(int rows, int columns) override;
    void KeepAlive() override;
    bool Service() override;
    void AddPollFds(std::vector<pollfd>& fds) const override;
    void AddForward(const TForwardRule& spec) override;
    void CloseForward(int id) override;
    std::vector<TForwardStatus> ForwardStatus() const override;
    void Abort() override { Login.Abort(); }
    void Close() override;

private:
    bool Fail(const std::string& what);
    void SendEnvironment(const TTransportSettings& settings, const TSshHostOptions& host);
    bool StartForwards(const TTransportSettings& settings, const TSshHostOptions& host);
    void AddNotice(const std::string& text);
    void StartAgentForwarding(const TTransportSettings& settings, const TSshHostOptions& host);
    void StartX11Forwarding(const TTransportSettings& settings, const TSshHostOptions& host);
    static ssh_channel OnAgentChannel(ssh_session session, void* self);
    static ssh_channel OnX11Channel(ssh_session session, const char* origin, int port, void* self);

    TSshLogin Login;
    ssh_channel Channel = nullptr;
    std::unique_ptr<TPortForwards> Forwards;
    ssh_callbacks_struct Callbacks{}; // the server's agent and X11 channels
    std::string AgentSocket;          // "" while the agent is not forwarded
    std::unique_ptr<TX11Forward> X11; // while X11 is forwarded
    bool GatewayPorts = false;        // the ssh config's, for forwards added later
    std::string BaseNotice;           // what Open noted; a forward's latest failure comes after it
};

} // namespace korvane
