// Host key checking shared by the terminal engine and the SFTP client.
// Known keys come from ~/.ssh/known_hosts and from the config folder's
// known_hosts; a changed key, or a stored key of another type, refuses the
// connection before any password is sent.
#pragma once

#include <functional>
#include <string>

namespace korvane {

struct THostKeyQuestion {
    std::string Host;
    int Port = 22;
    std::string KeyType;           // e.g. "ssh-ed25519"
    std::string FingerprintSHA256; // "SHA256:..." as OpenSSH prints it
};

enum class THostKeyAnswer { Refuse, AcceptOnce, AcceptAndRemember };

// Asked on the owner's thread (through the dispatcher); the worker waits for the
// answer. Without a prompt, an unknown key is refused.
using THostKeyPrompt = std::function<THostKeyAnswer(const THostKeyQuestion&)>;

} // namespace korvane
