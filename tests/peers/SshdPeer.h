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
    // pamAuth: PAM "auth" lines (e.g. pam_oath's) for a PAM service of this peer's own
    // instead of the system's "sshd"; implies UsePAM.
    explicit TSshdPeer(std::vector<std::string> hostKeyTypes = {"ed25519", "ecdsa", "rsa"},
                       bool keyboardInteractive = false, std::string extraConfig = {},
                       std::string pamAuth = {});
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
    // sshd takes its PAM service name from its program name, and PAM reads services only
    // from /etc/pam.d: a link to sshd named after a file there that lives as long as the
    // peer.
    struct TPamService {
        std::string File; // under /etc/pam.d; removed with the peer
        TPamService() = default;
        TPamService(const TPamService&) = delete;
        TPamService& operator=(const TPamService&) = delete;
        ~TPamService();
    };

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
    TPamService Pam;
    std::string SshdProgram = "/usr/sbin/sshd";
};

} // namespace korvane::testpeers
