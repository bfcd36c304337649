// OpenSSH sshd on 127.0.0.1 with its own host keys, config and authorized keys
// in a temporary folder; password login for the test account.
#pragma once

#include "tests/peers/PeerProcess.h"

#include <string>
#include <vector>

namespace korvane::testpeers {

class TSshdPeer {
public:
    // Starts with host keys of these types; throws std::runtime_error when sshd does not come up.
    // With keyboardInteractive, passwords are asked through PAM's keyboard-interactive
    // prompts only (password authentication off).
    // extraConfig: sshd_config lines that win over the usual ones (sshd takes a keyword's
    // first value), e.g. "MaxSessions 0\n" for a server that refuses every session.
    explicit TSshdPeer(std::vector<std::string> hostKeyTypes = {"ed25519", "ecdsa", "rsa"},
                       bool keyboardInteractive = false, std::string extraConfig = {});
    ~TSshdPeer(); // Stop()
    void Stop();

    int Port() const { return ListenPort; }
    pid_t Pid() const { return Process.Pid(); } // the listener
    const std::string& Folder() const { return Temp.Path(); }
    // Private host key files (ed25519, ecdsa, rsa); the public halves are FILE.pub.
    const std::vector<std::string>& HostKeyFiles() const { return HostKeys; }
    // The public host key line ("type base64") of the given type, e.g. "ssh-ed25519".
    std::string HostPublicKey(const std::string& type) const;
    // The authorized_keys file of the test account (read by sshd on each login).
    std::string AuthorizedKeysFile() const;
    void AuthorizeKey(const std::string& openSshPublicKeyLine);
    // Replaces the host keys (same types) and restarts on the same port.
    void ChangeHostKeys();
    // sshd's log: shows, among others, whether a password attempt reached it.
    std::string LogText() const;
    const TTestUser& User() const { return TestUser; }

private:
    void GenerateHostKeys();
    void WriteConfig();
    bool Launch();

    TPeerFolder Temp;
    TTestUser TestUser;
    TPeerProcess Process;
    int ListenPort = 0;
    std::vector<std::string> KeyTypes;
    bool KeyboardInteractive = false;
    std::string ExtraConfig;
    std::vector<std::string> HostKeys;
};

} // namespace korvane::testpeers
