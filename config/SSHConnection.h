// One saved connection: host, port, protocol, credentials and prompt.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace korvane {

class TSSHConnection {
public:
    std::string Name;
    std::string URL;
    std::int32_t Port = 0;
    std::int32_t Protocol = 0; // 1 Telnet, 2 SSH1, 3 SSH2, 4 SSH-Auto, 0 none chosen
    std::int32_t AuthType = 0; // 0 password, 1 public key
    std::string PrivateKeyFile;
    std::string PrivateKeyProtected; // "yes" when the key file has a password
    std::string KeyPassword;         // never saved
    std::string Login;
    std::string Password;
    bool SavePassword = true; // never saved; false writes an empty "Passwd="
    std::int32_t TerminalType = 0;
    std::string StaticPrompt = "[\\$%#>] $";
    std::int32_t PromptKind = 1; // 0 literal StaticPrompt, 1 regular expression
    std::string Encoding;        // of the host's text; empty is UTF-8

    // Every field, KeyPassword and SavePassword included.
    static std::shared_ptr<TSSHConnection> CreateCopy(const TSSHConnection& other) {
        return std::make_shared<TSSHConnection>(other);
    }

    bool IsKeyProtected() const { return PrivateKeyProtected == "yes"; }
};

} // namespace korvane
