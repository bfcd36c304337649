// SSH2 interactive shell: the environment (SshEnvironment.h), a pty of the terminal
// type and size, then a shell.
#pragma once

#include "engine/EngineTransport.h"
#include "engine/SshLogin.h"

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
    void Abort() override { Login.Abort(); }
    void Close() override;

private:
    bool Fail(const std::string& what);
    void SendEnvironment(const TTransportSettings& settings);

    TSshLogin Login;
    ssh_channel Channel = nullptr;
};

} // namespace korvane
