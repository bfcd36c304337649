// How a saved connection record becomes the engine's login and connection settings, and
// the same login again for a second connection beside the first (file transfers).
#pragma once

#include "engine/HostKeys.h"
#include "engine/JumpChain.h"
#include "engine/ProxyTunnel.h"
#include "engine/SshLogin.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

class TKeyHolder;
class TSSHConnection;
class TSSHConnectionList;
class TTerminalEngine;

// The settings a connection is opened with, beside the connection record.
struct TSessionOptions {
    TProxySettings Proxy;
    // Where a jump host given by name is looked up; null: names are host names.
    const TSSHConnectionList* SavedConnections = nullptr;
};

class TLoginMapping {
public:
    // The engine's connect time-out in seconds (option A, TCP probes, stays off).
    static constexpr int ConnectTimeoutSeconds = 20;

    TLoginMapping();
    ~TLoginMapping();
    TLoginMapping(const TLoginMapping&) = delete;
    TLoginMapping& operator=(const TLoginMapping&) = delete;

    // Files that make the host of an SSH connection an alias; unset: the default files.
    void SetSshConfigFiles(std::vector<std::string> files) { ConfigFiles = std::move(files); }
    void SetKnownHostsFile(const std::string& file) { KnownHosts = file; }

    // Login and key of the record; throws when its private key cannot be loaded.
    void PrepareLogin(const TSSHConnection& record, TTerminalEngine& engine);
    // The record's route, forwards, proxy and time-outs on the engine, remembered for
    // SameLogin; throws TEngineError for a jump host or tunnel list that cannot be used.
    void ApplyConnection(const TSSHConnection& record, const TSessionOptions& options,
                         TTerminalEngine& engine);
    // The user accepted this host key (of the host or a hop) for this session.
    void HostKeyAccepted(const std::string& fingerprintSha256);
    int Protocol() const { return ConnectedProtocol; }
    TSshLoginParams SameLogin(const TTerminalEngine& engine) const;

private:
    std::unique_ptr<TKeyHolder> KeyHolder;
    std::string Host;
    int Port = 0;
    int ConnectedProtocol = 0;
    TProxySettings Proxy;
    std::string KnownHosts;
    // SHA256 fingerprints the user accepted for this session: the host's and its hops'.
    std::vector<std::string> AcceptedHostKeys;
    std::vector<TJumpHop> JumpHops;
    std::vector<std::string> LoginConfigFiles;
    std::optional<std::vector<std::string>> ConfigFiles;
    // The agent method's configured key; public key login: the key's file (certificate)
    std::string IdentityFile, IdentityPassphrase;
};

} // namespace korvane
