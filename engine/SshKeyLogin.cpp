// Key logins. "Public key": the user's key, with its OpenSSH certificate when there is
// one (the ssh config's CertificateFile, or beside the key file). "Agent and default keys": a
// configured key file first (an agent with many keys could use up the server's tries before it),
// then the agent's keys, then the usual files of ~/.ssh; the chain in
// TSshLogin::Authenticate goes on with a password when no key was taken.
#include "engine/EngineErrors.h"
#include "engine/SshLogin.h"

#include <cstdlib>
#include <cstring>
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

bool IsCertificate(ssh_key key) {
    switch (ssh_key_type(key)) {
    case SSH_KEYTYPE_DSS_CERT01:
    case SSH_KEYTYPE_RSA_CERT01:
    case SSH_KEYTYPE_ECDSA_P256_CERT01:
    case SSH_KEYTYPE_ECDSA_P384_CERT01:
    case SSH_KEYTYPE_ECDSA_P521_CERT01:
    case SSH_KEYTYPE_ED25519_CERT01:
    case SSH_KEYTYPE_SK_ECDSA_CERT01:
    case SSH_KEYTYPE_SK_ED25519_CERT01:
        return true;
    default:
        return false;
    }
}

// The wire form of a public key or certificate; "" when libssh cannot give it.
std::string BlobOf(ssh_key key) {
    char* text = nullptr;
    if (ssh_pki_export_pubkey_base64(key, &text) != SSH_OK || !text) return {};
    std::string blob;
    unsigned bits = 0, count = 0;
    for (const char* c = text; *c && *c != '='; ++c) {
        const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* at = std::strchr(digits, *c);
        if (!at) break;
        bits = (bits << 6) | static_cast<unsigned>(at - digits);
        if ((count += 6) >= 8) blob += static_cast<char>((bits >> (count -= 8)) & 0xff);
    }
    ssh_string_free_char(text);
    return blob;
}

// Moves at past one length-prefixed field of blob; false when it runs over.
bool SkipField(const std::string& blob, size_t& at) {
    if (at + 4 > blob.size()) return false;
    size_t n = 0;
    for (int i = 0; i < 4; ++i)
        n = (n << 8) | static_cast<unsigned char>(blob[at + i]);
    at += 4 + n;
    return at <= blob.size();
}

// Whether cert certifies key: after its type and nonce a certificate holds the key's own
// fields (libssh 0.10 cannot compare a certificate with a plain key). Offering another
// key's certificate would cost one of the server's few tries.
bool Certifies(ssh_key cert, ssh_key key) {
    const std::string c = BlobOf(cert), k = BlobOf(key);
    size_t cAt = 0, kAt = 0;
    if (!SkipField(k, kAt) || !SkipField(c, cAt) || !SkipField(c, cAt)) return false;
    const size_t n = k.size() - kAt;
    return n > 0 && cAt + n <= c.size() && c.compare(cAt, n, k, kAt, n) == 0;
}

struct TCertificate {
    TKeyPtr Key;
    std::string File;
};

// A CertificateFile value of the ssh config: "~" is the home folder, a relative path is
// in ~/.ssh, as OpenSSH reads it.
std::string CertificatePath(const std::string& value) {
    if (value == "~") return HomeFolder();
    if (value.rfind("~/", 0) == 0) return HomeFolder() + value.substr(1);
    if (!value.empty() && value[0] == '/') return value;
    return HomeFolder() + "/.ssh/" + value;
}

// The certificates to offer with a key, in order: the ssh config's CertificateFile ones,
// then KEY-cert.pub beside the key file, as ssh-keygen -s writes it. A file that is
// missing, unreadable or no certificate is passed over (the key then logs in on its own),
// and, when the key's public half is known, so is a certificate of another key.
std::vector<TCertificate> CertificatesOf(const std::string& keyFile,
                                         const std::vector<std::string>& configured,
                                         ssh_key publicKey) {
    std::vector<std::string> files;
    for (const std::string& value : configured)
        files.push_back(CertificatePath(value));
    if (!keyFile.empty()) files.push_back(keyFile + "-cert.pub");
    std::vector<TCertificate> certs;
    for (const std::string& file : files) {
        ssh_key cert = nullptr;
        if (!IsFile(file) || ssh_pki_import_cert_file(file.c_str(), &cert) != SSH_OK) continue;
        TKeyPtr held(cert, ssh_key_free);
        if (!IsCertificate(cert) || (publicKey && !Certifies(cert, publicKey))) continue;
        certs.push_back({std::move(held), file});
    }
    return certs;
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
    ssh_key publicKey = nullptr;
    if (ssh_pki_import_pubkey_file((file + ".pub").c_str(), &publicKey) != SSH_OK)
        publicKey = nullptr;
    TKeyPtr heldPublic(publicKey, ssh_key_free);
    // The first certificate the server would take; none leaves the plain key to try.
    const std::vector<TCertificate> certs =
        CertificatesOf(file, params.CertificateFiles, publicKey);
    const TCertificate* cert = nullptr;
    for (const TCertificate& c : certs) {
        int rc = ssh_userauth_try_publickey(SshSession, nullptr, c.Key.get());
        if (rc == SSH_AUTH_ERROR) return failed();
        if (rc == SSH_AUTH_SUCCESS) {
            cert = &c;
            break;
        }
    }
    if (!cert && publicKey) {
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
    if (cert) certified = WithCertificate(privateKey, cert->Key.get());
    if (certified) {
        rc = ssh_userauth_publickey(SshSession, nullptr, certified.get());
        if (rc == SSH_AUTH_DENIED)
            note = "the certificate " + cert->File + " was refused with its key";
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
    // A certificate the server does not take leaves the next, then the plain key to try.
    for (const TCertificate& cert :
         CertificatesOf(params.IdentityFile, params.CertificateFiles, key)) {
        TKeyPtr certified = WithCertificate(key, cert.Key.get());
        if (!certified) {
            refused += " The certificate " + cert.File + " cannot be used with it.";
            continue;
        }
        int rc = ssh_userauth_try_publickey(SshSession, nullptr, cert.Key.get());
        if (rc == SSH_AUTH_SUCCESS)
            rc = ssh_userauth_publickey(SshSession, nullptr, certified.get());
        if (rc != SSH_AUTH_DENIED) return judged(rc);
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
