// The one command-line argument of the terminal program: "-c" followed directly by
// the index of a saved connection, counted from 0.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvane {

// The index when the first argument is "-cN" with N a decimal number in [0, count);
// nothing otherwise (malformed and out-of-range arguments are ignored silently).
std::optional<int> ConnectArgument(const std::vector<std::string>& args, int count);

// index when 0 <= index < count.
std::optional<int> InRange(int index, int count);

} // namespace korvane
