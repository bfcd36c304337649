#include "engine/SshConfig.h"

#include "engine/SshConfigCopy.h"
#include "engine/SshHostIndex.h"
#include "engine/SshLogin.h"

#include <memory>
#include <sstream>

namespace korvane {
namespace {

// libssh's own default identity; standing first, no IdentityFile was given.
constexpr std::string_view DefaultIdentityPrefix = "%d/id_";

std::string Option(ssh_session session, ssh_options_e option) {
    char* value = nullptr;
    if (ssh_options_get(session, option, &value) != SSH_OK || !value) return {};
    std::string text = value;
    ssh_string_free_char(value);
    return text;
}

std::string ExpandPath(std::string path) {
    const std::string home = HomeFolder();
    if (path.rfind("~/", 0) == 0) path = home + path.substr(1);
    if (path.rfind("%d/", 0) == 0) path = home + "/.ssh" + path.substr(2);
    return path;
}

// libssh 0.10 turns ProxyJump "A,B" into "ssh [-l U] [-p P] [-J B] -W '[%h]:%p' A";
// this gives back the list as it was written.
std::string JumpOfProxyCommand(const std::string& command) {
    std::istringstream words(command);
    std::string word, user, port, rest, host;
    if (!(words >> word) || word != "ssh") return {};
    while (words >> word) {
        if (word == "-l" && words >> user) continue;
        if (word == "-p" && words >> port) continue;
        if (word == "-J" && words >> rest) continue;
        if (word == "-W" && words >> word) continue;
        host = word;
    }
    if (host.empty()) return {};
    return (user.empty() ? "" : user + "@") + host + (port.empty() ? "" : ":" + port) +
           (rest.empty() ? "" : "," + rest);
}

} // namespace

std::vector<std::string> DefaultSshConfigFiles() {
    return {HomeFolder() + "/.ssh/config", "/etc/ssh/ssh_config"};
}

void ApplySshConfig(ssh_session session, const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        const TSshConfigCopy copy(file);
        // A file that is missing or has a bad line is passed over, as OpenSSH's client
        // would refuse to start and ours should still connect.
        if (!copy.File().empty()) (void)ssh_options_parse_config(session, copy.File().c_str());
    }
}

TSshHostConfig HostConfigOf(ssh_session session) {
    TSshHostConfig c;
    c.HostName = Option(session, SSH_OPTIONS_HOST);
    unsigned port = 22;
    if (ssh_options_get_port(session, &port) == SSH_OK) c.Port = static_cast<int>(port);
    c.User = Option(session, SSH_OPTIONS_USER);
    std::string identity = Option(session, SSH_OPTIONS_IDENTITY);
    if (identity.rfind(DefaultIdentityPrefix, 0) != 0) c.IdentityFile = ExpandPath(identity);
    const std::string command = Option(session, SSH_OPTIONS_PROXYCOMMAND);
    c.ProxyJump = JumpOfProxyCommand(command);
    if (c.ProxyJump.empty()) c.ProxyCommand = command;
    return c;
}

TSshHostConfig ResolveSshHost(const std::string& alias, const std::vector<std::string>& files) {
    std::unique_ptr<ssh_session_struct, decltype(&ssh_free)> session(ssh_new(), ssh_free);
    TSshHostConfig none;
    none.HostName = alias;
    if (!session) return none;
    int off = 0;
    ssh_options_set(session.get(), SSH_OPTIONS_PROCESS_CONFIG, &off);
    if (ssh_options_set(session.get(), SSH_OPTIONS_HOST, alias.c_str()) != SSH_OK) return none;
    ApplySshConfig(session.get(), files);
    return HostConfigOf(session.get());
}

std::vector<std::string> ConcreteHostAliases(const std::string& file) {
    TSshHostIndex index;
    index.Read(file);
    return index.Aliases();
}

} // namespace korvane
