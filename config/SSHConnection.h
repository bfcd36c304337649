// One saved connection: host, port, protocol, credentials and prompt.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace korvane {

// The protocol of a local shell: the user's own shell on this machine, no host or login.
inline constexpr std::int32_t LocalShellProtocol = 5;

class TSSHConnection {
public:
    std::string Name;
    std::string URL;
    std::int32_t Port = 0;
    std::int32_t Protocol = 0; // 1 Telnet, 2 SSH1, 3 SSH2, 4 SSH-Auto, 5 local shell, 0 none
    std::int32_t AuthType = 0; // 0 password, 1 public key, 2 agent and default keys
    std::string PrivateKeyFile;
    std::string PrivateKeyProtected; // "yes" when the key file has a password
    std::string KeyPassword;         // never saved
    std::string Login;
    std::string Password;
    bool SavePassword = true; // never saved; false writes an empty "Passwd="
    // The password's item in the desktop keyring; "" when conn.ini holds it scrambled.
    // Password stays "" until the keyring is asked (when the connection opens).
    std::string PasswordKey;
    std::int32_t TerminalType = 0;
    std::string StaticPrompt = "[\\$%#>] $";
    std::int32_t PromptKind = 1;        // 0 literal StaticPrompt, 1 regular expression
    std::string Encoding;               // of the host's text; empty is UTF-8
    std::int32_t KeepAliveSeconds = 30; // idle keep-alive interval; 0 off
    std::string JumpHost;    // a saved connection's name, or "[user@]host[:port],..."; "" direct
    std::string Environment; // SSH: "NAME=VALUE ..." set for the shell; "" none
    std::string Tunnels;     // SSH: port forwards, "L:...;D:...;R:..." (engine/ForwardRule.h)
    std::int32_t ForwardAgent = 0; // SSH: 1 lends the local agent to the server
    std::int32_t ForwardX11 = 0;   // SSH: 1 shows the server's X11 programs here (untrusted)
    // Highlighting rules of this connection's tabs, after the global ones
    // (config/HighlightRules.h); "" none.
    std::string HighlightRules;

    // Every field, KeyPassword and SavePassword included.
    static std::shared_ptr<TSSHConnection> CreateCopy(const TSSHConnection& other) {
        return std::make_shared<TSSHConnection>(other);
    }

    // The saved connection of a first start and what "New local shell" opens.
    static std::shared_ptr<TSSHConnection> CreateLocalShell() {
        auto c = std::make_shared<TSSHConnection>();
        c->Name = "Local shell";
        c->Protocol = LocalShellProtocol;
        c->TerminalType = 1; // xterm-256color, as for a new connection
        return c;
    }

    bool IsKeyProtected() const { return PrivateKeyProtected == "yes"; }
    bool IsLocalShell() const { return Protocol == LocalShellProtocol; }
};

} // namespace korvane
