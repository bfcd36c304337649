/*
 * Works out a local shell's launch in the parent: the password database's shell, else $SHELL, else
 * /bin/sh; the folder from a non-empty $HOME, else the database's home; and the environment given,
 * minus size and terminal entries, with one TERM appended.
 */
#include "engine/ShellLaunch.h"

#include <cstdlib>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane {
namespace {

// Relative and empty paths fail before any system call; access() tests execute permission.
bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && path.front() == '/' && ::stat(path.c_str(), &st) == 0 &&
           S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

struct TAccount {
    std::string Shell, Home;
};

TAccount CurrentAccount() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it knows no size, and 16384 bytes are used then; a failed lookup gives
    // an empty shell and home.
    std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
    passwd entry{}, *found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return {found->pw_shell ? found->pw_shell : "", found->pw_dir ? found->pw_dir : ""};
}

// The old TERM goes too, so the appended one is the only one.
bool IsDropped(std::string_view entry) {
    for (std::string_view name : {"COLUMNS=", "LINES=", "TERMCAP=", "TERM="})
        if (entry.substr(0, name.size()) == name) return true;
    return false;
}

} // namespace

std::string ChooseShell(const std::string& passwdShell, const std::string& envShell) {
    if (IsExecutableFile(passwdShell)) return passwdShell;
    if (IsExecutableFile(envShell)) return envShell;
    return "/bin/sh";
}

TShellLaunch PrepareShellLaunch(const std::string& terminalType, char** env) {
    const TAccount account = CurrentAccount();
    const char* envShell = std::getenv("SHELL");
    const char* home = std::getenv("HOME");
    TShellLaunch launch;
    launch.Shell = ChooseShell(account.Shell, envShell ? envShell : "");
    launch.Arguments = {launch.Shell};
    launch.Folder = home && *home ? home : account.Home;
    for (char** e = env; e && *e; ++e)
        if (!IsDropped(*e)) launch.Environment.emplace_back(*e);
    launch.Environment.push_back("TERM=" + terminalType);
    return launch;
}

} // namespace korvane
