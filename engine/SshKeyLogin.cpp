// "Agent and default keys": a configured key file first (an agent with many keys
// could use up the server's tries before it), then the agent's keys, then the
// usual files of ~/.ssh, and the password last when the server takes one.
#include "engine/EngineErrors.h"
#include "engine/OwnerQuestion.h"
#include "engine/SshLogin.h"

#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace korvane {
namespace {

using TKeyPtr = std::unique_ptr<ssh_key_struct, decltype(&ssh_key_free)>;

// The default identities in the order they are tried.
constexpr const char* DefaultKeyFiles[] = {"id_ed25519", "id_ecdsa", "id_rsa"};

bool IsFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

TSshLogin::TKeyTry TSshLogin::TryAgent() {
    if (!std::getenv("SSH_AUTH_SOCK")) return TKeyTry::Skipped;
    int rc = ssh_userauth_agent(SshSession, nullptr);
    if (rc == SSH_AUTH_SUCCESS) return TKeyTry::Accepted;
    // An agent that cannot be reached is no reason to stop; a dead session is.
    if (rc == SSH_AUTH_ERROR && !ssh_is_connected(SshSession)) {
        Fail(SshFailureCode(), std::string("SSH login failed: ") + ssh_get_error(SshSession));
        return TKeyTry::Failed;
    }
    return TKeyTry::Skipped;
}

// The server is asked about the public half first (when FILE.pub exists), so a
// passphrase is asked for only when the key would be taken.
TSshLogin::TKeyTry TSshLogin::TryKeyFile(const TSshLoginParams& params, const std::string& file,
                                         const std::string& knownPassphrase, std::string& note) {
    if (!IsFile(file)) return TKeyTry::Skipped;
    auto failed = [&] {
        Fail(SshFailureCode(), std::string("SSH login failed: ") + ssh_get_error(SshSession));
        return TKeyTry::Failed;
    };
    ssh_key publicKey = nullptr;
    if (ssh_pki_import_pubkey_file((file + ".pub").c_str(), &publicKey) == SSH_OK) {
        TKeyPtr held(publicKey, ssh_key_free);
        int rc = ssh_userauth_try_publickey(SshSession, nullptr, publicKey);
        if (rc == SSH_AUTH_ERROR) return failed();
        if (rc != SSH_AUTH_SUCCESS) return TKeyTry::Skipped;
    }
    ssh_key privateKey = nullptr;
    const char* first = knownPassphrase.empty() ? nullptr : knownPassphrase.c_str();
    if (ssh_pki_import_privkey_file(file.c_str(), first, nullptr, nullptr, &privateKey) != SSH_OK) {
        TSecretQuestion question{TSecretQuestion::KeyPassphrase, params.Host, params.Port,
                                 params.Login, file};
        auto passphrase =
            params.SecretPrompt
                ? AskOwner<std::string>(params.Dispatcher, AbortRequested,
                                        [prompt = params.SecretPrompt, question] {
                                            return prompt(question).value_or(std::string());
                                        })
                : std::nullopt;
        if (AbortRequested) {
            Fail(ErrorCancelled, EngineErrorText(ErrorCancelled));
            return TKeyTry::Failed;
        }
        if (!passphrase || passphrase->empty()) {
            note = "no passphrase was given for " + file;
            return TKeyTry::Skipped;
        }
        if (ssh_pki_import_privkey_file(file.c_str(), passphrase->c_str(), nullptr, nullptr,
                                        &privateKey) != SSH_OK) {
            note = "the passphrase of " + file + " was wrong, or the file is no private key";
            return TKeyTry::Skipped;
        }
    }
    TKeyPtr held(privateKey, ssh_key_free);
    int rc = ssh_userauth_publickey(SshSession, nullptr, privateKey);
    if (rc == SSH_AUTH_SUCCESS) return TKeyTry::Accepted;
    if (rc == SSH_AUTH_ERROR) return failed();
    return TKeyTry::Skipped;
}

bool TSshLogin::AuthenticateAuto(const TSshLoginParams& params) {
    std::string note;
    if (ssh_userauth_list(SshSession, nullptr) & SSH_AUTH_METHOD_PUBLICKEY) {
        std::vector<std::pair<std::string, std::string>> files; // file, known passphrase
        if (!params.IdentityFile.empty())
            files.emplace_back(params.IdentityFile, params.IdentityPassphrase);
        auto tryFiles = [&](size_t from, size_t to) {
            for (size_t i = from; i < to; ++i) {
                TKeyTry t = TryKeyFile(params, files[i].first, files[i].second, note);
                if (t != TKeyTry::Skipped) return t;
            }
            return TKeyTry::Skipped;
        };
        TKeyTry t = tryFiles(0, files.size());
        if (t == TKeyTry::Skipped) t = TryAgent();
        if (t == TKeyTry::Skipped) {
            size_t from = files.size();
            for (const char* name : DefaultKeyFiles) {
                std::string path = HomeFolder() + "/.ssh/" + name;
                if (path != params.IdentityFile) files.emplace_back(path, std::string());
            }
            t = tryFiles(from, files.size());
        }
        if (t == TKeyTry::Accepted) return true;
        if (t == TKeyTry::Failed) return false;
    }
    const int methods = ssh_userauth_list(SshSession, nullptr);
    if (!(methods & (SSH_AUTH_METHOD_PASSWORD | SSH_AUTH_METHOD_INTERACTIVE)))
        return Fail(ErrorAuthentication,
                    "Authentication failed: the server took none of the keys of \"" + params.Login +
                        "\" (key file, agent, ~/.ssh)" + (note.empty() ? "" : "; " + note) + ".");
    if (!params.Password.empty()) return AuthenticatePassword(params);
    TSecretQuestion question{TSecretQuestion::Password, params.Host, params.Port, params.Login, {}};
    auto password = params.SecretPrompt
                        ? AskOwner<std::string>(params.Dispatcher, AbortRequested,
                                                [prompt = params.SecretPrompt, question] {
                                                    return prompt(question).value_or("");
                                                })
                        : std::nullopt;
    if (AbortRequested) return Fail(ErrorCancelled, EngineErrorText(ErrorCancelled));
    if (!password || password->empty())
        return Fail(ErrorAuthentication,
                    "Authentication failed: no key was accepted and no password was given.");
    TSshLoginParams withPassword = params;
    withPassword.Password = *password;
    return AuthenticatePassword(withPassword);
}

} // namespace korvane
