// What a test needs to log in to the test sshd as the test account: the peer, a
// fresh HOME (the machine's own ~/.ssh stays out), a known_hosts that already
// trusts the peer, and a connection record for it.
#pragma once

#include "config/SSHConnection.h"
#include "tests/peers/SshdPeer.h"

#include <cstdlib>
#include <string>
#include <utility>

namespace korvane::testpeers {

struct TSshdLogin {
    TSshdPeer Sshd;
    TPeerFolder Home;

    // extraConfig: sshd_config lines for the peer (TSshdPeer).
    explicit TSshdLogin(std::string extraConfig = {})
        : Sshd({"ed25519", "ecdsa", "rsa"}, false, std::move(extraConfig)) {
        ::setenv("HOME", Home.Path().c_str(), 1);
        WriteTextFile(KnownHosts(), "[127.0.0.1]:" + std::to_string(Sshd.Port()) + " " +
                                        Sshd.HostPublicKey("ssh-ed25519") + "\n");
    }
    std::string KnownHosts() const { return Home.File("known_hosts"); }

    // Password login over SSH2, the default prompt pattern.
    TSSHConnection Record() const {
        TSSHConnection c;
        c.Name = "sshd";
        c.URL = "127.0.0.1";
        c.Port = Sshd.Port();
        c.Protocol = 3;
        c.AuthType = 0;
        c.Login = Sshd.User().Name;
        c.Password = Sshd.User().Password;
        c.SavePassword = true;
        return c;
    }
};

} // namespace korvane::testpeers
