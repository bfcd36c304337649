/*
 * Reads the command line without an option library. ConnectArgument looks only at the first
 * argument. LocalShellArgument and InfoRequest scan every argument and skip the word after
 * "--config-dir", so a folder named like an option is not taken for one.
 */
#include "korvane/StartArguments.h"

#include <charconv>

namespace korvane {

std::optional<int> InRange(int index, int count) {
    if (index < 0 || index >= count) return std::nullopt;
    return index;
}

std::optional<int> ConnectArgument(const std::vector<std::string>& args, int count) {
    // rfind at position 0 is a prefix test for "-c".
    if (args.empty() || args[0].rfind("-c", 0) != 0) return std::nullopt;
    const std::string& a = args[0];
    const char* first = a.data() + 2;
    const char* last = a.data() + a.size();
    // A leading "+" is skipped because from_chars rejects it: "-c+3" gives 3. "-c-1" parses as -1,
    // which InRange rejects.
    if (first != last && *first == '+') ++first;
    int n = 0;
    auto [end, ec] = std::from_chars(first, last, n);
    // The digits must fill the rest of the argument: "-c" alone, "-c3x" and overflowing numbers
    // give nothing.
    if (ec != std::errc() || end != last || first == last) return std::nullopt;
    return InRange(n, count);
}

bool LocalShellArgument(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        // The folder value is skipped, so "--config-dir --local-shell" names a folder and opens no
        // local shell.
        if (args[i] == "--config-dir")
            ++i;
        else if (args[i] == "--local-shell")
            return true;
    }
    return false;
}

TInfoRequest InfoRequest(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--config-dir")
            ++i;
        else if (args[i] == "--help")
            return TInfoRequest::Help;
        else if (args[i] == "--version")
            return TInfoRequest::Version;
    }
    return TInfoRequest::None;
}

std::string StartUsage() {
    return "Usage: korvane [-cN] [--local-shell] [--config-dir DIR]\n"
           "\n"
           "A tabbed Telnet and SSH2 terminal client, with local shell tabs.\n"
           "  -cN              open saved connection N (counted from 0) at start\n"
           "  --local-shell    open a tab with a local shell at start\n"
           "  --config-dir DIR the folder of settings.ini, conn.ini, snippets.ini and\n"
           "                   known_hosts (default: ~/.config/korvane)\n"
           "  --help           print this text and end\n"
           "  --version        print the version and end\n";
}

} // namespace korvane
