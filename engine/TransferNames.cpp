/*
 * String helpers for transfer paths: checking that a name stays inside its folder, joining paths,
 * taking the last component, and choosing a free "name (n)" for a rename. Only FreeName looks at
 * the target, through its taken callback; TempPathBeside draws a random temporary name.
 */
#include "engine/TransferNames.h"

#include "config/StaleTemporaries.h"

namespace korvane {

namespace {

// Beyond this many "name (n)" candidates the folder is not worth searching further.
constexpr int MaxRenameTries = 10000;

} // namespace

std::string TempPathBeside(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    // With no slash in path, the temporary name comes back alone, relative.
    if (slash == std::string_view::npos) return RandomTransferTempName();
    return std::string(path.substr(0, slash + 1)) + RandomTransferTempName();
}

bool SafeEntryName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // find('\0') catches NUL bytes inside the name, which a string_view can hold.
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    // JoinPath("/", "x") and JoinPath("", "x") both give "/x".
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

std::string LastComponent(std::string_view path) {
    // "/a/b//" becomes "/a/b", giving "b"; "/" keeps its slash, so the slash is found at 0 and the
    // result is "".
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return std::string(path);
    return std::string(path.substr(slash + 1));
}

std::string FreeName(std::string_view name, bool folder,
                     const std::function<bool(const std::string&)>& taken) {
    // Folders have no extension: "v1.2" becomes "v1.2 (1)".
    std::size_t dot = folder ? std::string_view::npos : name.rfind('.');
    // ".bashrc" becomes ".bashrc (1)", not " (1).bashrc".
    if (dot == 0) dot = std::string_view::npos; // a hidden file's name is all stem
    const std::string_view stem = name.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot);
    for (int n = 1; n <= MaxRenameTries; ++n) {
        std::string candidate(stem);
        candidate += " (" + std::to_string(n) + ")";
        candidate += extension;
        if (!taken(candidate)) return candidate;
    }
    return {};
}

} // namespace korvane
