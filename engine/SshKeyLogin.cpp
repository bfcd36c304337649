// Key logins. "Public key": the user's key, with the OpenSSH certificate beside
// its file when there is one. "Agent and default keys": a configured key file
// first (an agent with many keys could use up the server's tries before it),
// then the agent's keys, then the usual files of ~/.ssh; the chain in
// TSshLogin::Authenticate goes on with a password when no key was taken.
#include "engine/EngineErrors.h"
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

// KEY-cert.pub beside the key file, as ssh-keygen -s writes it; null when there is
// none or it cannot be read (the key then logs in on its own).
TKeyPtr CertificateOf(const std::string& keyFile) {
    const std::string file = keyFile + "-cert.pub";
    ssh_key cert = nullptr;
    if (keyFile.empty() || !IsFile(file) || ssh_pki_import_cert_file(file.c_str(), &cert) != SSH_OK)
        return TKeyPtr(nullptr, ssh_key_free);
    return TKeyPtr(cert, ssh_key_free);
}

// A copy of the private key that carries the certificate; null when libssh cannot attach
// it. (libssh does not check that they belong together: the server does.)
TKeyPtr WithCertificate(ssh_key privateKey, ssh_key cert) {
    TKeyPtr copy(ssh_key_dup(privateKey), ssh_key_free);
    if (!copy || ssh_pki_copy_cert_to_privkey(cert, copy.get()) != SSH_OK) copy.reset();
    return copy;
}

} // namespace

TSshLogin::TKeyTry TSshLogin::TryAgent() {
    if (!std::getenv("SSH_AUTH_SOCK")) return TKeyTry::Skipped;
    int rc = ssh_userauth_agent(SshSession, nullptr);
    if (rc == SSH_AUTH_SUCCESS) return TKeyTry::Accepted;
    if (rc == SSH_AUTH_PARTIAL) return TKeyTry::Partial;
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
    // A certificate the server does not take leaves the plain key to try.
    TKeyPtr cert = CertificateOf(file);
    if (cert) {
        int rc = ssh_userauth_try_publickey(SshSession, nullptr, cert.get());
        if (rc == SSH_AUTH_ERROR) return failed();
        if (rc != SSH_AUTH_SUCCESS) cert.reset();
    }
    ssh_key publicKey = nullptr;
    if (!cert && ssh_pki_import_pubkey_file((file + ".pub").c_str(), &publicKey) == SSH_OK) {
        TKeyPtr held(publicKey, ssh_key_free);
        int rc = ssh_userauth_try_publickey(SshSession, nullptr, publicKey);
        if (rc == SSH_AUTH_ERROR) return failed();
        if (rc != SSH_AUTH_SUCCESS) return TKeyTry::Skipped;
    }
    ssh_key privateKey = nullptr;
    const char* first = knownPassphrase.empty() ? nullptr : knownPassphrase.c_str();
    if (ssh_pki_import_privkey_file(file.c_str(), first, nullptr, nullptr, &privateKey) != SSH_OK) {
        TSecretQuestion question = QuestionOf(params, TSecretQuestion::KeyPassphrase);
        question.KeyFile = file;
        auto passphrase = AskSecret(params, question);
        if (AbortRequested) {
            Fail(ErrorCancelled, EngineErrorText(ErrorCancelled));
            return TKeyTry::Failed;
        }
        if (!passphrase || passphrase->empty() || passphrase->front().empty()) {
            note = "no passphrase was given for " + file;
            return TKeyTry::Skipped;
        }
        if (ssh_pki_import_privkey_file(file.c_str(), passphrase->front().c_str(), nullptr, nullptr,
                                        &privateKey) != SSH_OK) {
            note = "the passphrase of " + file + " was wrong, or the file is no private key";
            return TKeyTry::Skipped;
        }
    }
    TKeyPtr held(privateKey, ssh_key_free);
    int rc = SSH_AUTH_DENIED;
    TKeyPtr certified(nullptr, ssh_key_free);
    if (cert) certified = WithCertificate(privateKey, cert.get());
    if (certified) {
        rc = ssh_userauth_publickey(SshSession, nullptr, certified.get());
        if (rc == SSH_AUTH_DENIED)
            note = "the certificate " + file + "-cert.pub was refused with its key";
    }
    // Without a certificate, or with one of another key: the key alone may do.
    if (rc == SSH_AUTH_DENIED) rc = ssh_userauth_publickey(SshSession, nullptr, privateKey);
    if (rc == SSH_AUTH_SUCCESS) return TKeyTry::Accepted;
    if (rc == SSH_AUTH_PARTIAL) return TKeyTry::Partial;
    if (rc == SSH_AUTH_ERROR) return failed();
    return TKeyTry::Skipped;
}

TSshLogin::TAuthStep TSshLogin::AuthenticateKey(const TSshLoginParams& params) {
    ssh_key key = params.Key;
    TKeyPtr imported(nullptr, ssh_key_free);
    if (!key && !params.PrivateKeyText.empty()) {
        ssh_key parsed = nullptr;
        if (ssh_pki_import_privkey_base64(params.PrivateKeyText.c_str(), nullptr, nullptr, nullptr,
                                          &parsed) != SSH_OK) {
            Fail(ErrorAuthentication, "Authentication failed: the private key cannot be read.");
            return TAuthStep::Failed;
        }
        imported.reset(parsed);
        key = parsed;
    }
    if (!key) {
        Fail(ErrorAuthentication, "Authentication failed: no private key is loaded.");
        return TAuthStep::Failed;
    }
    std::string refused =
        "Authentication failed: the server refused the key of \"" + params.Login + "\".";
    // The user chose this key: its refusal ends the login.
    auto judged = [&](int rc) {
        const TAuthStep step = StepOf(rc);
        if (step != TAuthStep::Denied) return step;
        Fail(ErrorAuthentication, refused);
        return TAuthStep::Failed;
    };
    // A certificate the server does not take leaves the plain key to try.
    if (TKeyPtr cert = CertificateOf(params.IdentityFile)) {
        TKeyPtr certified = WithCertificate(key, cert.get());
        if (!certified) {
            refused +=
                " The certificate " + params.IdentityFile + "-cert.pub cannot be used with it.";
        } else {
            int rc = ssh_userauth_try_publickey(SshSession, nullptr, cert.get());
            if (rc == SSH_AUTH_SUCCESS)
                rc = ssh_userauth_publickey(SshSession, nullptr, certified.get());
            if (rc != SSH_AUTH_DENIED) return judged(rc);
            // A certificate of another key, or one the server does not take: the key
            // alone may do.
        }
    }
    return judged(ssh_userauth_publickey(SshSession, nullptr, key));
}

TSshLogin::TAuthStep TSshLogin::AuthenticateKeys(const TSshLoginParams& params,
                                                 TLoginProgress& progress) {
    std::string note;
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
    switch (t) {
    case TKeyTry::Accepted:
        return TAuthStep::Accepted;
    case TKeyTry::Partial:
        return TAuthStep::Partial;
    case TKeyTry::Failed:
        return TAuthStep::Failed;
    case TKeyTry::Skipped:
        break;
    }
    progress.Refusal = "Authentication failed: the server took none of the keys of \"" +
                       params.Login + "\" (key file, agent, ~/.ssh)" +
                       (note.empty() ? "" : "; " + note) + ".";
    return TAuthStep::Denied;
}

} // namespace korvane
