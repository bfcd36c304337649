/*
 * Decides which folder holds the configuration files and makes sure it exists.
 * CurrentConfigFolderInputs gathers the executable's folder and the environment; the caller takes
 * the --config-dir value out of the arguments with TakeConfigDirArgument and adds it to those
 * inputs. ResolveConfigFolder then picks one folder by precedence, and EnsureFolder creates it
 * along with any missing parents.
 */
#include "config/ConfigFolder.h"

#include "config/AtomicFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane {
namespace {

// stat follows symbolic links, so a link to a regular file counts as one; a folder, or a path that
// cannot be read, does not.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

constexpr const char* kPortableMarkers[] = {"settings.ini", "conn.ini", "snippets.ini"};

} // namespace

std::string JoinPath(const std::string& folder, const std::string& name) {
    // An empty folder yields the bare name, which is then relative to the working folder.
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::string ResolveConfigFolder(const TConfigFolderInputs& in) {
    // An empty value, as from "--config-dir=", falls through to the other rules instead of naming
    // the working folder.
    if (in.ConfigDirArgument && !in.ConfigDirArgument->empty()) return *in.ConfigDirArgument;
    if (!in.ExecutableDir.empty()) {
        for (const char* marker : kPortableMarkers)
            if (IsRegularFile(JoinPath(in.ExecutableDir, marker))) return in.ExecutableDir;
    }
    // A relative $XDG_CONFIG_HOME is ignored, so "cfg" leads to ~/.config/korvane.
    if (!in.XdgConfigHome.empty() && in.XdgConfigHome.front() == '/')
        return JoinPath(in.XdgConfigHome, "korvane");
    // Without $HOME the result is "./.config/korvane", relative to the working folder.
    std::string home = in.Home.empty() ? std::string(".") : in.Home;
    return JoinPath(JoinPath(home, ".config"), "korvane");
}

void EnsureFolder(const std::string& folder) {
    if (folder.empty()) return;
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) throw TFileError("Not a folder: " + folder);
        return;
    }
    auto slash = folder.find_last_of('/');
    // Parents are made first by recursion; slash > 0 stops at the root, so "/a/b" recurses once
    // into "/a" and no further.
    if (slash != std::string::npos && slash > 0) EnsureFolder(folder.substr(0, slash));
    // EEXIST is tolerated so that a folder made by someone else between the stat and the mkdir is
    // not an error.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw TFileError("Cannot create folder " + folder + ": " + std::strerror(errno));
}

std::optional<std::string> TakeConfigDirArgument(std::vector<std::string>& args) {
    static const std::string kOption = "--config-dir";
    for (size_t i = 0; i < args.size(); ++i) {
        // A trailing "--config-dir" with no value is not taken and stays in args; only the first
        // usable occurrence is removed.
        if (args[i] == kOption && i + 1 < args.size()) {
            std::string dir = args[i + 1];
            args.erase(args.begin() + static_cast<long>(i),
                       args.begin() + static_cast<long>(i) + 2);
            return dir;
        }
        // rfind at position 0 is a prefix test; "--config-dir=" returns an empty string, which
        // ResolveConfigFolder ignores.
        if (args[i].rfind(kOption + "=", 0) == 0) {
            std::string dir = args[i].substr(kOption.size() + 1);
            args.erase(args.begin() + static_cast<long>(i));
            return dir;
        }
    }
    return std::nullopt;
}

TConfigFolderInputs CurrentConfigFolderInputs() {
    TConfigFolderInputs in;
    char buf[4096];
    // readlink does not NUL-terminate, so only the n bytes it returned are used.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        std::string exe(buf, static_cast<size_t>(n));
        auto slash = exe.find_last_of('/');
        // "/opt/k/bin/korvane" gives "/opt/k/bin"; if readlink fails, ExecutableDir stays empty
        // and the portable check is skipped.
        if (slash != std::string::npos) in.ExecutableDir = exe.substr(0, slash);
    }
    if (const char* x = std::getenv("XDG_CONFIG_HOME")) in.XdgConfigHome = x;
    if (const char* h = std::getenv("HOME")) in.Home = h;
    return in;
}

} // namespace korvane
