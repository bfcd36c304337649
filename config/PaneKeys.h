// The keys of the pane commands: the defaults, and the user's changes kept in the
// settings as "Name=Keys;Name=Keys" (only those that differ from the default; an empty
// Keys means the command has none).
#pragma once

#include <string>
#include <string_view>

namespace korvane {

struct TPaneCommandKey {
    const char* Name;    // in the settings
    const char* Label;   // in the settings dialog
    const char* Default; // portable key text; chosen so that no shell or editor loses a key
};

inline constexpr TPaneCommandKey PaneCommandKeys[] = {
    {"SplitRight", "Split right", "Ctrl+Shift+D"},
    {"SplitDown", "Split down", "Ctrl+Shift+E"},
    {"FocusLeft", "Focus left", "Ctrl+Shift+Left"},
    {"FocusRight", "Focus right", "Ctrl+Shift+Right"},
    {"FocusUp", "Focus up", "Ctrl+Shift+Up"},
    {"FocusDown", "Focus down", "Ctrl+Shift+Down"},
    {"GrowLeft", "Move divider left", "Ctrl+Shift+Alt+Left"},
    {"GrowRight", "Move divider right", "Ctrl+Shift+Alt+Right"},
    {"GrowUp", "Move divider up", "Ctrl+Shift+Alt+Up"},
    {"GrowDown", "Move divider down", "Ctrl+Shift+Alt+Down"},
    {"ZoomPane", "Zoom pane", "Ctrl+Shift+Z"},
    {"ClosePane", "Close pane", "Ctrl+Shift+W"},
    {"Broadcast", "Broadcast input", "Ctrl+Shift+B"},
};

// The keys of the command name: the user's from changes, else the default; "" for an
// unknown name.
std::string PaneKeyOf(std::string_view changes, std::string_view name);
// changes with name's keys set to keys; a key equal to the default drops out. Unknown
// names, and the separators "=" and ";" inside keys, are refused (changes unchanged).
std::string WithPaneKey(std::string_view changes, std::string_view name, std::string_view keys);

} // namespace korvane
