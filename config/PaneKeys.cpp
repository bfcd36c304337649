/*
 * Reads and edits a string of per-command key overrides, "name=keys" items joined by ';', layered
 * over the defaults in PaneCommandKeys. Entries parses the string into known commands only.
 * PaneKeyOf looks up one command and falls back to its default. WithPaneKey rewrites the string so
 * that only keys differing from the default are stored.
 */
#include "config/PaneKeys.h"

#include <vector>

namespace korvane {
namespace {

const TPaneCommandKey* Command(std::string_view name) {
    for (const TPaneCommandKey& c : PaneCommandKeys)
        if (name == c.Name) return &c;
    return nullptr;
}

struct TEntry {
    std::string Name, Keys;
};

// Entries of known commands, the last one of a name winning; anything else is skipped.
std::vector<TEntry> Entries(std::string_view changes) {
    std::vector<TEntry> entries;
    while (!changes.empty()) {
        const std::size_t end = changes.find(';');
        const std::string_view item = changes.substr(0, end);
        changes = end == std::string_view::npos ? std::string_view() : changes.substr(end + 1);
        const std::size_t eq = item.find('=');
        // Items without '=', empty items and unknown command names are skipped.
        if (eq == std::string_view::npos || !Command(item.substr(0, eq))) continue;
        const std::string name(item.substr(0, eq));
        // For "a=x;a=y", only a=y is kept, placed at the end.
        std::erase_if(entries, [&](const TEntry& e) { return e.Name == name; });
        entries.push_back({name, std::string(item.substr(eq + 1))});
    }
    return entries;
}

} // namespace

std::string PaneKeyOf(std::string_view changes, std::string_view name) {
    const TPaneCommandKey* command = Command(name);
    if (!command) return {};
    for (const TEntry& e : Entries(changes))
        if (e.Name == name) return e.Keys;
    return command->Default;
}

std::string WithPaneKey(std::string_view changes, std::string_view name, std::string_view keys) {
    const TPaneCommandKey* command = Command(name);
    // Keys holding '=' or ';' could not be read back, so the input is returned as given, as it is
    // for an unknown name.
    if (!command || keys.find_first_of("=;") != std::string_view::npos) return std::string(changes);
    std::vector<TEntry> entries = Entries(changes);
    std::erase_if(entries, [&](const TEntry& e) { return e.Name == name; });
    // Setting the default removes the override; the rewrite also drops every unknown item of the
    // old string.
    if (keys != command->Default) entries.push_back({std::string(name), std::string(keys)});
    std::string out;
    for (const TEntry& e : entries)
        out += (out.empty() ? "" : ";") + e.Name + "=" + e.Keys;
    return out;
}

} // namespace korvane
