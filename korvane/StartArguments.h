// The command line of the terminal program: "-c" followed directly by the index of a
// saved connection, counted from 0; "--local-shell"; "--help" and "--version" answered
// without a window.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvane {

// The index when the first argument is "-cN" with N a decimal number in [0, count);
// nothing otherwise (malformed and out-of-range arguments are ignored silently).
std::optional<int> ConnectArgument(const std::vector<std::string>& args, int count);

// True when "--local-shell" is among the arguments (not as the value of "--config-dir").
bool LocalShellArgument(const std::vector<std::string>& args);

// index when 0 <= index < count.
std::optional<int> InRange(int index, int count);

// What the command line asks to print instead of starting: the first "--help" or
// "--version" that is not the value of "--config-dir".
enum class TInfoRequest { None, Help, Version };
TInfoRequest InfoRequest(const std::vector<std::string>& args);

// The text of --help.
std::string StartUsage();

} // namespace korvane
