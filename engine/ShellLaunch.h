// What a local shell tab starts: the user's shell, its arguments, environment and
// working folder, all worked out before the fork (the child may only exec them).
#pragma once

#include <string>
#include <vector>

namespace korvane {

struct TShellLaunch {
    std::string Shell; // the program to exec
    std::vector<std::string> Arguments;
    std::vector<std::string> Environment; // NAME=value
    std::string Folder;                   // falls back to "/" in the child
};

// The first of the password database's shell, $SHELL and /bin/sh that names an
// executable file by an absolute path.
std::string ChooseShell(const std::string& passwdShell, const std::string& envShell);

// The current user's shell in their home folder, with the process environment
// (env) except COLUMNS, LINES and TERMCAP, which would pin a size that the
// window does not keep, and with TERM as terminalType.
TShellLaunch PrepareShellLaunch(const std::string& terminalType, char** env);

} // namespace korvane
