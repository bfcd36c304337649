#include "terminal/HostDirectory.h"

namespace korvane {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool IsHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}

// One component of the path, decoded onto out after a "/"; false when it must be refused.
bool DecodeComponent(std::string_view raw, std::string& out) {
    if (raw.empty()) return false;
    const std::size_t start = out.size() + 1;
    out += '/';
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (IsControl(static_cast<unsigned char>(c)) || c == '?' || c == '#') return false;
        if (c != '%') {
            out += c;
            continue;
        }
        // A '%' needs two more characters: "%4" at the end is refused, while "%41" is read as 'A'.
        if (i + 2 >= raw.size()) return false;
        const int high = HexValue(raw[i + 1]), low = HexValue(raw[i + 2]);
        if (high < 0 || low < 0) return false;
        const auto byte = static_cast<unsigned char>(high * 16 + low);
        // An encoded "/" would be a separator the shell never meant; a control byte is
        // no part of a path anybody is shown.
        if (byte == '/' || byte == 0 || IsControl(byte)) return false;
        out += static_cast<char>(byte);
        i += 2;
    }
    // The "." and ".." check runs on the decoded bytes, so "%2E%2E" is refused as well.
    const std::string_view decoded = std::string_view(out).substr(start);
    if (decoded == "." || decoded == "..") return false;
    // The length is checked after each component, so an over-long path is refused as soon as it
    // passes the limit.
    return out.size() <= MaxHostDirectoryPath;
}

} // namespace

std::optional<THostDirectory> ParseHostDirectory(std::string_view url) {
    constexpr std::string_view scheme = "file://";
    if (url.size() < scheme.size()) return std::nullopt;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (Lower(url[i]) != scheme[i]) return std::nullopt;
    url.remove_prefix(scheme.size());
    const std::size_t slash = url.find('/');
    if (slash == std::string_view::npos) return std::nullopt; // no absolute path
    THostDirectory result;
    for (const char c : url.substr(0, slash)) {
        if (!IsHostChar(Lower(c))) return std::nullopt;
        result.Host += Lower(c);
    }
    std::string_view path = url.substr(slash + 1);
    // Only one slash is dropped: "a//" leaves "a/", whose empty last component is then refused, as
    // is the empty one in "a//b".
    if (path.ends_with('/')) path.remove_suffix(1); // "/home/me/" as "/home/me"
    if (path.empty()) {
        result.Path.assign(1, '/');
        return result;
    }
    while (true) {
        const std::size_t end = path.find('/');
        if (!DecodeComponent(path.substr(0, end), result.Path)) return std::nullopt;
        if (end == std::string_view::npos) break;
        path.remove_prefix(end + 1);
    }
    return result;
}

} // namespace korvane
