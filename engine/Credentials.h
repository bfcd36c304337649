// What the engine asks its owner for while it logs in: a key file's passphrase,
// a password when no saved one is left, or the server's own keyboard-interactive
// questions (one-time codes and the like).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

// One question of a keyboard-interactive round, as the server sent it.
struct TLoginPrompt {
    std::string Text;  // UTF-8 (RFC 4256), unfiltered: show it as plain text
    bool Echo = false; // the answer may be shown while typed
};

struct TSecretQuestion {
    enum TKind { KeyPassphrase, Password, Interactive };
    TKind Kind = Password;
    std::string Host;
    int Port = 22;
    std::string Login;
    std::string KeyFile; // KeyPassphrase: the protected key file
    // Interactive: one round of the server's questions, verbatim.
    std::string Name;
    std::string Instruction;
    std::vector<TLoginPrompt> Prompts;
};

// One answer for a passphrase or a password, one per prompt of an Interactive round.
using TSecretAnswers = std::vector<std::string>;

// Asked on the owner's thread while the worker waits; nullopt: the user cancelled.
using TSecretPrompt = std::function<std::optional<TSecretAnswers>(const TSecretQuestion&)>;

} // namespace korvane
