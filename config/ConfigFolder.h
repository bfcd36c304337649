// Where both programs keep their files: settings.ini, conn.ini, snippets.ini,
// pellinor.ini and known_hosts.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvane {

struct TConfigFolderInputs {
    std::optional<std::string> ConfigDirArgument; // --config-dir DIR
    std::string ExecutableDir;                    // folder of the running program
    std::string XdgConfigHome;                    // $XDG_CONFIG_HOME, may be empty
    std::string Home;                             // $HOME, may be empty
};

// The folder by precedence: --config-dir; the executable's folder when it already
// holds settings.ini, conn.ini or snippets.ini (a portable install); else
// $XDG_CONFIG_HOME/korvane, or ~/.config/korvane.
std::string ResolveConfigFolder(const TConfigFolderInputs& in);

// Creates the folder (and missing parents) with mode 0700. Throws TFileError.
void EnsureFolder(const std::string& folder);

// Removes "--config-dir DIR" or "--config-dir=DIR" from args and returns DIR.
std::optional<std::string> TakeConfigDirArgument(std::vector<std::string>& args);

// The inputs of this process: executable folder from /proc/self/exe, the
// environment for the rest. The caller adds the --config-dir argument.
TConfigFolderInputs CurrentConfigFolderInputs();

// Joins a folder and a file name with one "/".
std::string JoinPath(const std::string& folder, const std::string& name);

} // namespace korvane
