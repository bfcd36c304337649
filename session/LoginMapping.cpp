/*
 * Turns a saved connection record into terminal engine settings in two steps. PrepareLogin sets
 * the login, password and authentication method. ApplyConnection sets the route, forwards, proxy,
 * keep-alive and config files, and remembers them. SameLogin combines what was remembered with the
 * engine's current login to build the parameters for a second connection. That connection accepts
 * only host keys reported through HostKeyAccepted since the last ApplyConnection.
 */
#include "session/LoginMapping.h"

#include "config/SSHConnection.h"
#include "engine/KeyHolder.h"
#include "engine/SshConfig.h"
#include "engine/TerminalEngine.h"
#include "session/JumpRoute.h"

#include <algorithm>

namespace korvane {
namespace {

// Method numbers handed to the engine. AgentAuthType is the record's AuthType that selects the
// agent method.
constexpr int PasswordMethod = 1;
constexpr int PublicKeyMethod = 2;
constexpr int AgentMethod = 3;
constexpr int AgentAuthType = 2;

} // namespace

// Created once and never replaced, so SameLogin and PrepareLogin can dereference it without a
// check.
TLoginMapping::TLoginMapping() : KeyHolder(std::make_unique<TKeyHolder>()) {}

TLoginMapping::~TLoginMapping() = default;

void TLoginMapping::PrepareLogin(const TSSHConnection& c, TTerminalEngine& engine) {
    if (c.IsLocalShell()) { // the shell runs as this program's user: nothing to log in with
        engine.SetLogin({});
        engine.SetPassword({});
        return;
    }
    engine.SetLogin(c.Login);
    // AuthType 0 is password, AgentAuthType is agent, and every other value falls to public key.
    if (c.AuthType == 0) {
        engine.SetPassword(c.Password);
        engine.SetMethod(PasswordMethod);
    } else if (c.AuthType == AgentAuthType) {
        // The engine asks the listener for passphrases and a missing password.
        engine.SetPassword(c.SavePassword ? c.Password : std::string());
        engine.SetIdentityFile(c.PrivateKeyFile, c.KeyPassword);
        IdentityFile = c.PrivateKeyFile;
        IdentityPassphrase = c.KeyPassword;
        engine.SetMethod(AgentMethod);
    } else {
        engine.SetMethod(PublicKeyMethod);
        // For a certificate beside it, here and in the tab's file transfers.
        engine.SetIdentityFile(c.PrivateKeyFile);
        IdentityFile = c.PrivateKeyFile;
        IdentityPassphrase.clear();
        // The holder is given to the engine before the key is loaded. SameLogin reads the key text
        // from it later.
        engine.SetKeyHolder(KeyHolder.get());
        KeyHolder->LoadKey(c.PrivateKeyFile, c.KeyPassword);
    }
}

void TLoginMapping::ApplyConnection(const TSSHConnection& c, const TSessionOptions& options,
                                    TTerminalEngine& engine) {
    if (!c.JumpHost.empty() && c.Protocol == ProtocolTelnet)
        throw TEngineError(ErrorInvalidArgument, "A jump host needs an SSH connection.");
    // The hops and the forward list are both worked out before any engine setter runs. A throw
    // from either leaves the engine and JumpHops as they were.
    std::vector<TJumpHop> hops = JumpHopsFor(c, options.SavedConnections);
    std::vector<TForwardRule> forwards;
    if (std::string error; !ParseForwardList(c.Tunnels, forwards, error))
        throw TEngineError(ErrorInvalidArgument, "Tunnels: " + error);
    JumpHops = std::move(hops);
    engine.SetJumpHosts(JumpHops);
    engine.SetEnvironment(c.Environment);
    engine.SetForwards(std::move(forwards));
    engine.SetForwardAgent(c.ForwardAgent != 0);
    engine.SetForwardX11(c.ForwardX11 != 0);
    engine.SetProxyKind(options.Proxy.Kind);
    if (options.Proxy.Kind != 0) {
        engine.SetProxyHost(options.Proxy.Host);
        engine.SetProxyPort(options.Proxy.Port);
        engine.SetProxyLogin(options.Proxy.Login);
        engine.SetProxyPassword(options.Proxy.Password);
    }
    engine.SetTcpKeepAlive(false);
    engine.SetKeepAliveSeconds(c.KeepAliveSeconds);
    // An unset ConfigFiles means the default files. A list set explicitly, even an empty one, is
    // used as given.
    LoginConfigFiles = ConfigFiles ? *ConfigFiles : DefaultSshConfigFiles();
    engine.SetSshConfigFiles(LoginConfigFiles);
    engine.SetConnectTimeout(ConnectTimeoutSeconds);
    Host = c.URL;
    Port = c.Port;
    ConnectedProtocol = c.Protocol;
    Proxy = options.Proxy;
    // Each connection starts with no accepted keys, so fingerprints from an earlier connection
    // never reach SameLogin's prompt.
    AcceptedHostKeys.clear();
}

void TLoginMapping::HostKeyAccepted(const std::string& fingerprintSha256) {
    AcceptedHostKeys.push_back(fingerprintSha256);
}

TSshLoginParams TLoginMapping::SameLogin(const TTerminalEngine& engine) const {
    TSshLoginParams login;
    login.Host = Host;
    login.Port = Port;
    login.Login = engine.GetLogin();
    login.Password = engine.GetPassword();
    login.Method = engine.GetMethod();
    // Only the public key method passes the key text; the agent method relies on IdentityFile
    // instead.
    if (login.Method == PublicKeyMethod && KeyHolder->HasKey())
        login.PrivateKeyText = KeyHolder->KeyText();
    login.Proxy = Proxy;
    login.KnownHostsFile = KnownHosts;
    login.TimeoutSeconds = ConnectTimeoutSeconds;
    login.Jumps = JumpHops;
    login.SshConfigFiles = LoginConfigFiles;
    login.IdentityFile = IdentityFile;
    login.IdentityPassphrase = IdentityPassphrase;
    // No new question: only keys the user already accepted for this tab, on any hop.
    login.HostKeyPrompt = [accepted = AcceptedHostKeys](const THostKeyQuestion& q) {
        return std::find(accepted.begin(), accepted.end(), q.FingerprintSHA256) != accepted.end()
                   ? THostKeyAnswer::AcceptOnce
                   : THostKeyAnswer::Refuse;
    };
    return login;
}

} // namespace korvane
