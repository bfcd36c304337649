// Secrets the engine asks its owner for while it logs in: a key file's
// passphrase, or the password when no key was accepted.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace korvane {

struct TSecretQuestion {
    enum TKind { KeyPassphrase, Password };
    TKind Kind = Password;
    std::string Host;
    int Port = 22;
    std::string Login;
    std::string KeyFile; // KeyPassphrase: the protected key file
};

// Asked on the owner's thread while the worker waits; nullopt: the user cancelled.
using TSecretPrompt = std::function<std::optional<std::string>(const TSecretQuestion&)>;

} // namespace korvane
