// The shell's report of its directory (OSC 7: "file://host/path"), checked before anything
// acts on it: the path may come from any program that writes to the terminal.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

struct THostDirectory {
    std::string Host; // as reported, lower case; empty when the URL names none
    std::string Path; // absolute, decoded, no trailing "/" but for the root
};

// The longest decoded path taken (the system's PATH_MAX less its terminator).
inline constexpr std::size_t MaxHostDirectoryPath = 4095;

// The report's URL (the OSC string after "7;") as host and path; nullopt when refused:
// another scheme than "file", a host with other than letters, digits, ".", "-" and "_", a
// path that is not absolute, a "." or ".." or empty component, a control byte raw or
// percent-encoded, an encoded "/" inside a component, a broken percent escape, a query
// or fragment, or a path longer than MaxHostDirectoryPath.
std::optional<THostDirectory> ParseHostDirectory(std::string_view url);

} // namespace korvane
