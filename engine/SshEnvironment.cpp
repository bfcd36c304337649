/*
 * Builds the list of variables a session sends. It starts with this process's entries filtered by
 * locale and SendEnv, then adds the host's SetEnv, then the connection's own list. Each later
 * value replaces an earlier one of the same name, keeping that name's first position.
 */
#include "engine/SshEnvironment.h"

#include <algorithm>
#include <unistd.h>

extern char** environ;

namespace korvane {
namespace {

void Put(TEnvironment& env, const std::string& name, const std::string& value) {
    // A linear search keeps every name in the list once; a replaced variable keeps the place where
    // it first appeared.
    auto same =
        std::find_if(env.begin(), env.end(), [&](const auto& v) { return v.first == name; });
    if (same != env.end())
        same->second = value;
    else
        env.emplace_back(name, value);
}

} // namespace

bool IsLocaleVariable(const std::string& name) {
    return name == "LANG" || name.rfind("LC_", 0) == 0;
}

TEnvironment ParseEnvironmentList(std::string_view text) {
    TEnvironment env;
    for (const std::string& word : SshConfigWords(text)) {
        const size_t equals = word.find('=');
        // A word with no '=' or with an empty name is skipped; "A=" sets A to an empty value.
        if (equals == std::string::npos || equals == 0) continue;
        Put(env, word.substr(0, equals), word.substr(equals + 1));
    }
    return env;
}

TEnvironment SshSessionEnvironment(const TSshHostOptions& host, const std::vector<std::string>& own,
                                   bool sendLocale, const TEnvironment& connection) {
    TEnvironment env;
    for (const std::string& entry : own) {
        const size_t equals = entry.find('=');
        if (equals == std::string::npos || equals == 0) continue;
        const std::string name = entry.substr(0, equals);
        const bool asked = std::any_of(host.SendEnv.begin(), host.SendEnv.end(),
                                       [&](auto& p) { return MatchesSshPattern(name, p); });
        // Locale variables ignore SendEnv. With sendLocale they go even when SendEnv does not name
        // them; without it they stay home even when it does.
        if (IsLocaleVariable(name) ? sendLocale : asked) Put(env, name, entry.substr(equals + 1));
    }
    for (const auto& [name, value] : host.SetEnv)
        Put(env, name, value);
    for (const auto& [name, value] : connection)
        Put(env, name, value);
    return env;
}

std::vector<std::string> OwnEnvironment() {
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

} // namespace korvane
