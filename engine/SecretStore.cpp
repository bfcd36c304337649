/*
 * Keeps passwords in the Secret Service through libsecret's blocking calls: Lookup, Store and
 * Delete each fill an attribute table against one shared schema and run the call through Bounded.
 * Bounded starts the call on a detached thread, waits at most Timeout and cancels it on expiry.
 * Any Unreachable answer, a timeout included, makes every call answer Unreachable at once until
 * QuietFor has passed. Store deletes the kind and key first, so its Delete always runs before the
 * store itself. NewSecretKey draws the keys that name items.
 */
#include "engine/SecretStore.h"

#include <condition_variable>
#include <functional>
#include <libsecret/secret.h>
#include <mutex>
#include <random>
#include <thread>

namespace korvane {
namespace {

using TClock = std::chrono::steady_clock;

// Built once, on first use, by the lambda; the attribute slots after the six set here stay zeroed
// by s{}, which ends libsecret's list. The port alone is an integer attribute.
const SecretSchema* Schema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.korvane.Password";
        s.flags = SECRET_SCHEMA_NONE;
        const char* names[] = {"kind", "key", "name", "host", "login", "port"};
        for (int i = 0; i < 6; ++i) {
            s.attributes[i].name = names[i];
            s.attributes[i].type =
                i == 5 ? SECRET_SCHEMA_ATTRIBUTE_INTEGER : SECRET_SCHEMA_ATTRIBUTE_STRING;
        }
        return s;
    }();
    return &schema;
}

// Attribute tables for the libsecret calls; the strings must outlive the call.
class TAttributes {
public:
    TAttributes() : Table(g_hash_table_new(g_str_hash, g_str_equal)) {}
    ~TAttributes() { g_hash_table_unref(Table); }
    TAttributes(const TAttributes&) = delete;
    TAttributes& operator=(const TAttributes&) = delete;
    void Set(const char* name, const std::string& value) {
        // Stores the pointers themselves, with no copy and no free function, so the value's
        // std::string must neither change nor die before the libsecret call returns.
        g_hash_table_insert(Table, const_cast<char*>(name), const_cast<char*>(value.c_str()));
    }
    GHashTable* Get() const { return Table; }

private:
    GHashTable* Table;
};

// What a worker thread's libsecret call hands back to the waiting caller.
struct TCall {
    // One per call, shared by the waiting caller and the worker; Done and Result are only touched
    // under Lock, and the cancellable is released with the last owner.
    TCall() : Cancel(g_cancellable_new()) {}
    ~TCall() { g_object_unref(Cancel); }
    std::mutex Lock;
    std::condition_variable Finished;
    bool Done = false;
    TSecretLookup Result;
    GCancellable* Cancel;
};

// Takes ownership of both arguments: an error gives Unreachable and is freed; otherwise a secret
// gives Found and no secret gives Missing. Store and Delete pass no secret, so their success reads
// as Missing.
TSecretLookup Answer(gchar* secret, GError* error) {
    TSecretLookup result;
    if (error) {
        g_error_free(error);
        return result;
    }
    result.Reach = secret ? TSecretReach::Found : TSecretReach::Missing;
    if (secret) {
        result.Secret = secret;
        secret_password_free(secret);
    }
    return result;
}

class TDesktopKeyring final : public ISecretStore {
public:
    TDesktopKeyring(std::chrono::milliseconds timeout, std::chrono::seconds quietFor)
        : Timeout(timeout), QuietFor(quietFor) {}

    TSecretLookup Lookup(const std::string& kind, const std::string& key) override {
        return Bounded([kind, key](GCancellable* cancel) {
            TAttributes a;
            a.Set("kind", kind);
            a.Set("key", key);
            GError* error = nullptr;
            gchar* secret = secret_password_lookupv_sync(Schema(), a.Get(), cancel, &error);
            return Answer(secret, error);
        });
    }

    bool Store(const TSecretItem& item, const std::string& secret) override {
        // An item whose description changed (a rename) would otherwise stay beside the new one.
        if (!Delete(item.Kind, item.Key)) return false;
        return Bounded([item, secret](GCancellable* cancel) {
                   TAttributes a;
                   // A local of the lambda, so its c_str() stays valid through the storev call.
                   const std::string port = std::to_string(item.Port);
                   a.Set("kind", item.Kind);
                   a.Set("key", item.Key);
                   a.Set("name", item.Name);
                   a.Set("host", item.Host);
                   a.Set("login", item.Login);
                   a.Set("port", port);
                   GError* error = nullptr;
                   const bool stored = secret_password_storev_sync(
                       Schema(), a.Get(), SECRET_COLLECTION_DEFAULT, item.Label.c_str(),
                       secret.c_str(), cancel, &error);
                   return Answer(nullptr, stored ? nullptr : error);
               }).Reach != TSecretReach::Unreachable;
    }

    bool Delete(const std::string& kind, const std::string& key) override {
        return Bounded([kind, key](GCancellable* cancel) {
                   TAttributes a;
                   a.Set("kind", kind);
                   a.Set("key", key);
                   GError* error = nullptr;
                   // Its result, whether anything was removed, is ignored: no item to clear is
                   // still success.
                   secret_password_clearv_sync(Schema(), a.Get(), cancel, &error);
                   return Answer(nullptr, error);
               }).Reach != TSecretReach::Unreachable;
    }

private:
    // libsecret's calls wait on D-Bus without a limit of ours: each runs on a thread of
    // its own, and the caller stops waiting at the timeout. The call is then cancelled and
    // its thread ends on its own; the shared TCall outlives whichever side is last.
    TSecretLookup Bounded(std::function<TSecretLookup(GCancellable*)> op) {
        // While quiet, answers the default, Unreachable, without starting a thread.
        if (TClock::now() < QuietUntil) return {};
        auto call = std::make_shared<TCall>();
        std::thread([call, op = std::move(op)] {
            TSecretLookup result = op(call->Cancel);
            std::lock_guard<std::mutex> lock(call->Lock);
            call->Result = std::move(result);
            call->Done = true;
            call->Finished.notify_all();
        }).detach();
        std::unique_lock<std::mutex> lock(call->Lock);
        if (!call->Finished.wait_for(lock, Timeout, [&] { return call->Done; }))
            g_cancellable_cancel(call->Cancel);
        // Done is read under the lock: a worker that has not finished by then is ignored, and
        // Unreachable is returned. For example, with Timeout 500 ms and QuietFor 30 s, such a call
        // silences the keyring for the next 30 s.
        TSecretLookup result = call->Done ? std::move(call->Result) : TSecretLookup{};
        if (result.Reach == TSecretReach::Unreachable) QuietUntil = TClock::now() + QuietFor;
        return result;
    }

    std::chrono::milliseconds Timeout;
    std::chrono::seconds QuietFor;
    TClock::time_point QuietUntil{};
};

} // namespace

std::unique_ptr<ISecretStore> CreateDesktopKeyring(std::chrono::milliseconds timeout,
                                                   std::chrono::seconds quietFor) {
    return std::make_unique<TDesktopKeyring>(timeout, quietFor);
}

std::string NewSecretKey() {
    std::random_device random;
    static constexpr char Hex[] = "0123456789abcdef";
    std::string key;
    for (int i = 0; i < 32; ++i)
        key += Hex[random() % 16];
    return key;
}

} // namespace korvane
