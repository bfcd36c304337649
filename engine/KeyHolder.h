// Holds one private key with its public half: generates, loads and saves key
// files and gives the public key in the OpenSSH and SSH2 (RFC 4716) forms.
#pragma once

#include <libssh/libssh.h>
#include <stdexcept>
#include <string>

namespace korvane {

// A key operation failed; what() says why in words the key dialog can show.
class TKeyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TKeyHolder {
public:
    enum TKeyType { KeyRSA = 0, KeyDSA = 1, KeyECDSA = 2, KeyEd25519 = 3 };

    TKeyHolder() = default;
    ~TKeyHolder();
    TKeyHolder(const TKeyHolder&) = delete;
    TKeyHolder& operator=(const TKeyHolder&) = delete;

    void SetKeyLength(int bits); // used by the next Generate (RSA)
    void Generate(int keyType);  // 0 RSA, 1 DSA, 2 ECDSA, 3 Ed25519; throws TKeyError
    void SaveKey(const std::string& file, const std::string& password); // 0600, atomic; throws
    void
    LoadKey(const std::string& file,
            const std::string& password = {}); // throws on missing file, bad format, wrong password
    std::string OpenSSHPublicKey() const;      // one line "type base64 [comment]", no line end
    std::string SSH2PublicKey() const;         // RFC 4716 block
    std::string KeyText() const;               // private key as OpenSSH text, in memory only
    bool HasKey() const;
    ssh_key Key() const; // libssh key for authentication (owned by the holder)

    // Loads a private key from text (as KeyText gives it); throws TKeyError.
    void LoadKeyText(const std::string& text, const std::string& password = {});

private:
    void Replace(ssh_key key);
    void RequireKey() const;

    int KeyLength = 0; // 0: the RSA default
    ssh_key HeldKey = nullptr;
};

} // namespace korvane
