// Saved passwords in the desktop keyring: moves them there when conn.ini and settings.ini
// are written, reads them back when they are needed, and leaves them scrambled (or plain,
// the proxy's) in the files whenever the keyring cannot take them.
#pragma once

#include "config/PasswordKeeper.h"
#include "engine/SecretStore.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>

namespace korvane {

class TSavedPasswords final : public IPasswordKeeper {
public:
    // settings.UseKeyring decides whether passwords go to the keyring; one already there
    // is read back (and moved into the file) also when it is off.
    TSavedPasswords(std::shared_ptr<ISecretStore> store, const TUserConfiguration& settings);

    void KeepConnection(TSSHConnection& record) override;
    void KeepProxy(TUserConfiguration& settings) override;
    bool LookUpConnection(TSSHConnection& record) override;
    bool LookUpProxy(TUserConfiguration& settings) override;
    void Forget(const TSSHConnection& record) override;
    void ForgetProxy(TUserConfiguration& settings) override;

private:
    void Keep(TSecretItem item, std::string& password, bool save, std::string& key);
    bool LookUp(TSecretItem item, std::string& password);
    void Drop(const std::string& kind, std::string& key);

    std::shared_ptr<ISecretStore> Keyring;
    ISecretStore& Store;
    const TUserConfiguration& Settings;
    // Item key -> what the keyring holds under it as far as this program stored or read
    // it: an unchanged password with unchanged descriptions is not stored again.
    std::map<std::string, std::size_t> Held;
};

} // namespace korvane
