// Proxy servers on 127.0.0.1: microsocks (SOCKS5, optionally with a login),
// OpenSSH's dynamic forwarding through a test sshd (SOCKS4, SOCKS4a, SOCKS5)
// and tinyproxy (HTTP CONNECT).
#pragma once

#include "tests/peers/PeerProcess.h"
#include "tests/peers/SshdPeer.h"

#include <string>

namespace korvane::testpeers {

class TMicrosocksPeer {
public:
    // With a login, only that login/password may connect.
    explicit TMicrosocksPeer(const std::string& login = {}, const std::string& password = {});
    int Port() const { return ListenPort; }

private:
    TPeerFolder Temp;
    TPeerProcess Process;
    int ListenPort = 0;
};

class TSshSocksPeer {
public:
    // `ssh -N -D` logged in to sshd with a key of its own (authorized there).
    explicit TSshSocksPeer(TSshdPeer& sshd);
    int Port() const { return ListenPort; }

private:
    TPeerFolder Temp;
    TPeerProcess Process;
    int ListenPort = 0;
};

class TTinyproxyPeer {
public:
    // Tunnels CONNECT requests to connectPort only; with a login, only for it (Basic).
    explicit TTinyproxyPeer(int connectPort, const std::string& login = {},
                            const std::string& password = {});
    int Port() const { return ListenPort; }

private:
    TPeerFolder Temp;
    TPeerProcess Process;
    int ListenPort = 0;
};

} // namespace korvane::testpeers
