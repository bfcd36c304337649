// The desktop keyring (the Secret Service on the session bus, through libsecret) as a
// small store of passwords. Every call is bounded in time: a bus that never answers, or
// a keyring waiting on an unlock prompt, costs a caller at most the timeout.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace korvane {

// One password's item. Kind and Key find it; the rest only describes it to the user
// in the keyring's own viewer.
struct TSecretItem {
    std::string Kind; // "connection" or "proxy"
    std::string Key;  // our own id, kept in our files: survives renames
    std::string Label;
    std::string Name;
    std::string Host;
    std::string Login;
    int Port = 0;
};

enum class TSecretReach {
    Found,      // the item is there
    Missing,    // the keyring answered: no such item
    Unreachable // no bus, no Secret Service, locked, refused or out of time
};

struct TSecretLookup {
    TSecretReach Reach = TSecretReach::Unreachable;
    std::string Secret;
};

class ISecretStore {
public:
    virtual ~ISecretStore() = default;
    [[nodiscard]] virtual TSecretLookup Lookup(const std::string& kind, const std::string& key) = 0;
    // Replaces every item of that kind and key (their descriptions may have changed).
    [[nodiscard]] virtual bool Store(const TSecretItem& item, const std::string& secret) = 0;
    // True when no item of that kind and key is left.
    virtual bool Delete(const std::string& kind, const std::string& key) = 0;
};

// The keyring gives up on a call after timeout; once it gave up or found no Secret
// Service, it answers Unreachable at once for quietFor, so that a list of saved
// connections does not wait on it once per entry.
[[nodiscard]] std::unique_ptr<ISecretStore> CreateDesktopKeyring(std::chrono::milliseconds timeout,
                                                                 std::chrono::seconds quietFor);

// A fresh random id for a new item (32 hex digits).
[[nodiscard]] std::string NewSecretKey();

} // namespace korvane
