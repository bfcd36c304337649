#include "engine/SavedPasswords.h"

#include "config/SSHConnection.h"
#include "config/UserConfiguration.h"

#include <functional>

namespace korvane {
namespace {

constexpr const char* ConnectionKind = "connection";
constexpr const char* ProxyKind = "proxy";

TSecretItem ConnectionItem(const TSSHConnection& c) {
    return {ConnectionKind, c.PasswordKey, "Korvane: " + c.Name, c.Name, c.URL, c.Login, c.Port};
}

TSecretItem ProxyItem(const TUserConfiguration& s) {
    return {ProxyKind,  s.ProxyPasswordKey, "Korvane: proxy " + s.ProxyHostname,
            "",         s.ProxyHostname,    s.ProxyLogin,
            s.ProxyPort};
}

std::size_t Fingerprint(const TSecretItem& item, const std::string& password) {
    std::string all;
    for (const std::string* part : {&item.Label, &item.Name, &item.Host, &item.Login, &password})
        all += *part + '\0';
    return std::hash<std::string>()(all + std::to_string(item.Port));
}

} // namespace

TSavedPasswords::TSavedPasswords(std::shared_ptr<ISecretStore> store,
                                 const TUserConfiguration& settings)
    : Keyring(std::move(store)), Store(*Keyring), Settings(settings) {}

void TSavedPasswords::KeepConnection(TSSHConnection& c) {
    Keep(ConnectionItem(c), c.Password, c.SavePassword, c.PasswordKey);
}

void TSavedPasswords::KeepProxy(TUserConfiguration& s) {
    Keep(ProxyItem(s), s.ProxyPassword, true, s.ProxyPasswordKey);
}

bool TSavedPasswords::LookUpConnection(TSSHConnection& c) {
    return LookUp(ConnectionItem(c), c.Password);
}

bool TSavedPasswords::LookUpProxy(TUserConfiguration& s) {
    return LookUp(ProxyItem(s), s.ProxyPassword);
}

void TSavedPasswords::Forget(const TSSHConnection& c) {
    std::string key = c.PasswordKey;
    Drop(ConnectionKind, key);
}

void TSavedPasswords::ForgetProxy(TUserConfiguration& s) {
    Drop(ProxyKind, s.ProxyPasswordKey);
}

void TSavedPasswords::Keep(TSecretItem item, std::string& password, bool save, std::string& key) {
    if (!save) {
        Drop(item.Kind, key); // the user chose not to keep it anywhere
        return;
    }
    if (!Settings.UseKeyring) {
        // Back into the file: one not looked up yet is read first, or stays in the keyring.
        if (key.empty() || !LookUp(item, password)) return;
        Drop(item.Kind, key);
        return;
    }
    if (password.empty()) return; // none, or not looked up: the keyring keeps what it has
    const bool known = !key.empty();
    item.Key = known ? key : NewSecretKey();
    const std::size_t print = Fingerprint(item, password);
    if (known && Held.count(key) && Held[key] == print) return;
    if (Store.Store(item, password)) {
        key = item.Key;
        Held[key] = print;
    } else {
        // Scrambled in the file from now on; an older item the keyring would not delete
        // stays behind with nothing pointing at it.
        Held.erase(key);
        key.clear();
    }
}

bool TSavedPasswords::LookUp(TSecretItem item, std::string& password) {
    if (!password.empty()) return true;
    if (item.Key.empty()) return false;
    const TSecretLookup found = Store.Lookup(item.Kind, item.Key);
    if (found.Reach != TSecretReach::Found) return false;
    password = found.Secret;
    Held[item.Key] = Fingerprint(item, password);
    return true;
}

void TSavedPasswords::Drop(const std::string& kind, std::string& key) {
    if (key.empty()) return;
    Store.Delete(kind, key); // when it cannot, the item is an orphan with nothing pointing at it
    Held.erase(key);
    key.clear();
}

} // namespace korvane
