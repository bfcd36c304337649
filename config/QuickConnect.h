// What the tool bar's quick connect field understands: [user@]host[:port], [ipv6]:port,
// an ssh config alias, a saved connection's name, telnet://host:port and
// ssh://user@host:port; its history and the unsaved connection it opens.
#pragma once

#include "config/SSHConnection.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// Enough to find recent hosts again, few enough to read at a glance.
inline constexpr std::size_t MaxQuickConnectHistory = 20;
// Longer than any host name (253) with a user and a port; more is a paste gone wrong.
inline constexpr std::size_t MaxQuickConnectLength = 512;

struct TQuickTarget {
    enum TKind { Address, SshAlias, Saved } Kind = Address; // Address: a host or an IP
    std::int32_t Protocol = 3;                              // 1 Telnet, 3 SSH2
    std::string User;                                       // "" when none is given
    std::string Host;                                       // an IPv6 address without its brackets
    std::int32_t Port = 0;                                  // 0 when none is given
    int SavedIndex = -1; // Saved: the index in the saved connections

    // The target as it is shown and kept in the history: "user@host:port",
    // "[::1]:2222", "telnet://host:23".
    std::string Text() const;
};

struct TQuickParse {
    bool Ok = false;
    TQuickTarget Target;
    std::string Error; // the status bar's text when !Ok
};

// savedNames: the saved connections' names (a whole text equal to one opens it);
// sshAliases: the single-host Host names of the ssh config (compared without case).
TQuickParse ParseQuickConnect(std::string_view text, const std::vector<std::string>& savedNames,
                              const std::vector<std::string>& sshAliases);

// The unsaved connection for an Address or SshAlias target: the defaults of a new connection
// (SSH2 or Telnet, password login, xterm-256color); an alias logs in with the agent and
// default keys, then the password, as its config may name a key.
std::shared_ptr<TSSHConnection> QuickConnection(const TQuickTarget& target);

// entry goes to the front; an equal entry further back goes, and the list keeps
// at most MaxQuickConnectHistory entries.
void RememberQuickConnect(std::vector<std::string>& history, const std::string& entry);

} // namespace korvane
