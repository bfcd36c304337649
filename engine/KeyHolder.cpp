// Key generation, key files and public key forms on libssh's pki functions.
#include "engine/KeyHolder.h"

#include "config/AtomicFile.h"

#include <cstring>
#include <memory>

namespace korvane {

namespace {

// The default when no length was set. OpenSSH 9 refuses RSA keys shorter than
// MinRSABits; generating beyond MaxRSABits takes minutes and gains nothing.
constexpr int DefaultRSABits = 3072;
constexpr int MinRSABits = 1024;
constexpr int MaxRSABits = 16384;
constexpr int ECDSABits = 256; // P-256, accepted by every server
// RFC 4716: lines of the key file must not be longer than 72 8-bit bytes.
constexpr std::size_t SSH2LineLength = 72;
// A key file is a few KiB; anything much larger is not a key file.
constexpr std::size_t MaxKeyFileBytes = 1 << 20;

// A string that libssh allocated; wiped before freeing since it may hold a secret.
struct TLibsshString {
    char* Text = nullptr;
    ~TLibsshString() {
        if (Text) {
            explicit_bzero(Text, std::strlen(Text));
            ssh_string_free_char(Text);
        }
    }
};

// Asked by libssh only when a key is encrypted and no passphrase was given;
// refusing lets LoadKey tell "wrong passphrase" from "bad format".
int NotePassphraseAsked(const char*, char*, std::size_t, int, int, void* asked) {
    *static_cast<bool*>(asked) = true;
    return -1;
}

std::string Base64PublicKey(ssh_key key) {
    TLibsshString b64;
    if (ssh_pki_export_pubkey_base64(key, &b64.Text) != SSH_OK || !b64.Text)
        throw TKeyError("Could not export the public key");
    return b64.Text;
}

} // namespace

TKeyHolder::~TKeyHolder() {
    Replace(nullptr);
}

void TKeyHolder::Replace(ssh_key key) {
    if (HeldKey) ssh_key_free(HeldKey);
    HeldKey = key;
}

void TKeyHolder::RequireKey() const {
    if (!HeldKey) throw TKeyError("No key is loaded");
}

void TKeyHolder::SetKeyLength(int bits) {
    KeyLength = bits;
}

void TKeyHolder::Generate(int keyType) {
    ssh_keytypes_e type = SSH_KEYTYPE_UNKNOWN;
    int parameter = 0;
    switch (keyType) {
    case KeyRSA:
        parameter = KeyLength == 0 ? DefaultRSABits : KeyLength;
        if (parameter < MinRSABits || parameter > MaxRSABits)
            throw TKeyError("RSA key length must be between " + std::to_string(MinRSABits) +
                            " and " + std::to_string(MaxRSABits) + " bits");
        type = SSH_KEYTYPE_RSA;
        break;
    case KeyDSA:
        throw TKeyError("DSA keys cannot be used to log in with this system's SSH library; "
                        "choose RSA, ECDSA or Ed25519");
    case KeyECDSA:
        type = SSH_KEYTYPE_ECDSA_P256;
        parameter = ECDSABits;
        break;
    case KeyEd25519:
        type = SSH_KEYTYPE_ED25519;
        break;
    default:
        throw TKeyError("Unknown key type " + std::to_string(keyType));
    }
    ssh_key key = nullptr;
    if (ssh_pki_generate(type, parameter, &key) != SSH_OK || !key)
        throw TKeyError("The SSH library could not generate the key");
    Replace(key);
}

void TKeyHolder::SaveKey(const std::string& file, const std::string& password) {
    RequireKey();
    TLibsshString text;
    const char* passphrase = password.empty() ? nullptr : password.c_str();
    if (ssh_pki_export_privkey_base64(HeldKey, passphrase, nullptr, nullptr, &text.Text) !=
            SSH_OK ||
        !text.Text)
        throw TKeyError("Could not export the private key");
    try {
        WriteFileAtomically(file, text.Text, 0600);
    } catch (const TFileError& e) {
        throw TKeyError(e.what());
    }
}

void TKeyHolder::LoadKey(const std::string& file, const std::string& password) {
    std::string text;
    try {
        if (!ReadWholeFile(file, text)) throw TKeyError("Cannot open key file " + file);
    } catch (const TFileError& e) {
        throw TKeyError(e.what());
    }
    if (text.size() > MaxKeyFileBytes) throw TKeyError(file + " is not a private key file");
    try {
        LoadKeyText(text, password);
    } catch (const TKeyError& e) {
        explicit_bzero(text.data(), text.size());
        throw TKeyError(file + ": " + e.what());
    }
    explicit_bzero(text.data(), text.size());
}

void TKeyHolder::LoadKeyText(const std::string& text, const std::string& password) {
    ssh_key key = nullptr;
    if (!password.empty()) {
        if (ssh_pki_import_privkey_base64(text.c_str(), password.c_str(), nullptr, nullptr, &key) ==
                SSH_OK &&
            key) {
            Replace(key);
            return;
        }
    }
    bool asked = false;
    key = nullptr;
    if (ssh_pki_import_privkey_base64(text.c_str(), nullptr, NotePassphraseAsked, &asked, &key) ==
            SSH_OK &&
        key) {
        // Unprotected key: a passphrase given for it is simply not needed.
        Replace(key);
        return;
    }
    if (!asked) throw TKeyError("not a private key in a format this program can read");
    throw TKeyError(password.empty() ? "the key is protected by a password"
                                     : "wrong password for the key");
}

std::string TKeyHolder::OpenSSHPublicKey() const {
    RequireKey();
    return std::string(ssh_key_type_to_char(ssh_key_type(HeldKey))) + " " +
           Base64PublicKey(HeldKey);
}

std::string TKeyHolder::SSH2PublicKey() const {
    RequireKey();
    const std::string b64 = Base64PublicKey(HeldKey);
    std::string block = "---- BEGIN SSH2 PUBLIC KEY ----\n";
    for (std::size_t at = 0; at < b64.size(); at += SSH2LineLength)
        block += b64.substr(at, SSH2LineLength) + "\n";
    block += "---- END SSH2 PUBLIC KEY ----\n";
    return block;
}

std::string TKeyHolder::KeyText() const {
    RequireKey();
    TLibsshString text;
    if (ssh_pki_export_privkey_base64(HeldKey, nullptr, nullptr, nullptr, &text.Text) != SSH_OK ||
        !text.Text)
        throw TKeyError("Could not export the private key");
    return text.Text;
}

bool TKeyHolder::HasKey() const {
    return HeldKey != nullptr;
}

ssh_key TKeyHolder::Key() const {
    return HeldKey;
}

} // namespace korvane
