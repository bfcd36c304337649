// ~/.ssh/config and /etc/ssh/ssh_config as libssh's own parser reads them: the
// host of a connection may be one of their aliases (HostName, Port, User,
// IdentityFile, ProxyJump, ConnectTimeout, Include). libssh 0.10 matches a Host
// line against the name a HostName line before it set; an Include is followed by
// an absolute or "~/" path.
#pragma once

#include <libssh/libssh.h>
#include <string>
#include <vector>

namespace korvane {

// ~/.ssh/config, then /etc/ssh/ssh_config (the first value of a keyword wins).
std::vector<std::string> DefaultSshConfigFiles();

// Reads files into session, whose SSH_OPTIONS_HOST is the alias; what was set
// before (the connection's own fields) stays. Lines that would run a program are
// not passed on (SshConfigCopy.h).
void ApplySshConfig(ssh_session session, const std::vector<std::string>& files);

struct TSshHostConfig {
    std::string HostName; // the alias itself without a HostName line
    int Port = 22;
    std::string User;         // "" when none is given
    std::string IdentityFile; // "~" and "%d" expanded; "" when none is given
    std::string ProxyJump;    // "user@host:port,..." as written; "" when none
    std::string ProxyCommand; // one that is no jump; "" when none
};

// What the session says after ApplySshConfig.
TSshHostConfig HostConfigOf(ssh_session session);

// One alias, read with a session of its own.
TSshHostConfig ResolveSshHost(const std::string& alias, const std::vector<std::string>& files);

// The Host entries of a config file (and of the files it includes) that name a
// single host: patterns and negations are left out. Missing files give none.
std::vector<std::string> ConcreteHostAliases(const std::string& file);

} // namespace korvane
