// The grammar of one ssh config line, shared by what reads the files ourselves
// (the host index) and what hands them to libssh (the filtered copy).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

struct TSshConfigLine {
    std::string Keyword;           // lower case
    std::vector<std::string> Args; // quotes removed
};

// False for a blank or comment line. "Keyword value", "Keyword=value" and
// "Keyword = value" are the same; double quotes hold spaces.
[[nodiscard]] bool ParseSshConfigLine(std::string_view text, TSshConfigLine& out);

// The words of a value as ssh config lines split them: at blanks, double quotes (removed)
// holding spaces.
std::vector<std::string> SshConfigWords(std::string_view text);

// What in the line would run a program on this machine ("Match exec",
// "LocalCommand", ...); empty when nothing. ProxyCommand is not among them: libssh only
// stores it, and the login refuses a host that has one.
std::string CommandOfLine(const TSshConfigLine& line);

// The files an Include argument names, sorted: absolute paths and "~/" only (libssh 0.10
// reads a relative one from the working folder, which means nothing to a desktop program).
std::vector<std::string> IncludedFiles(const std::string& pattern);

// The resolved path of a config file, so that one reached by two names is read once (the
// name itself when it cannot be resolved).
std::string ConfigFileIdentity(const std::string& file);

// Include nesting deeper than this is a loop (libssh stops at the same depth).
constexpr int MaxSshIncludeDepth = 16;
// Includes that fan out (a file naming another twice, on every level) would read 2^16
// files before the depth bound stops them.
constexpr int MaxSshConfigFiles = 1000;

// Shell-style pattern match of ssh config patterns ('*' and '?'): host names ASCII
// case-blind, variable names (SendEnv) exact.
enum class TPatternCase { Blind, Exact };
bool MatchesSshPattern(std::string_view text, std::string_view pattern,
                       TPatternCase letterCase = TPatternCase::Blind);

// A comma-separated pattern list as Match takes it: -1 when a negated pattern
// ("!pattern") matches, else 1 when one matches, else 0.
int MatchSshPatternList(std::string_view text, std::string_view list);

// The words of a Host line as libssh 0.10 takes them: the first word whose list gives
// other than 0 decides (so a negation after a match does not veto it, unlike OpenSSH).
bool MatchesSshHostLine(std::string_view host, const std::vector<std::string>& words);

} // namespace korvane
