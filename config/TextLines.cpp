/*
 * Helpers for reading saved text. There is a line walker that returns views into the caller's
 * text, a strict signed decimal parser with a range check, an ASCII upper-caser, and a file reader
 * that tells a missing file from one that cannot be read.
 */
#include "config/TextLines.h"

#include "config/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <sys/stat.h>

namespace korvane {

bool TLineReader::Next(std::string_view& line) {
    if (Pos >= Text.size()) return false;
    std::size_t end = Text.find('\n', Pos);
    // Text after the last "\n" is still returned as a line. A text ending in "\n" gives no empty
    // line after it, because Pos then equals the size.
    std::size_t next = end == std::string_view::npos ? Text.size() : end + 1;
    if (end == std::string_view::npos) end = Text.size();
    line = Text.substr(Pos, end - Pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    Pos = next;
    return true;
}

bool ParseDecimal(std::string_view text, std::int32_t& out) {
    if (text.empty()) return false;
    bool negative = false;
    if (text.front() == '-' || text.front() == '+') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    // Accumulate the magnitude in 64 bits so that INT32_MIN still fits.
    const std::int64_t limit =
        negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                 : std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        // The check after each digit stops before the value can overflow. For "-2147483648" the
        // limit is 2147483648, and the value reaches it exactly.
        if (value > limit) return false;
    }
    out = static_cast<std::int32_t>(negative ? -value : value);
    return true;
}

std::string UpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool ReadFileIfExists(const std::string& path, std::string& out) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Only these two errors mean "no such file". Any other stat failure is reported as an
        // error, like a failed read.
        if (errno == ENOENT || errno == ENOTDIR) return false;
        throw TFileError("Cannot open " + path + ": " + std::strerror(errno));
    }
    if (!ReadWholeFile(path, out))
        throw TFileError("Cannot open " + path + ": " + std::strerror(errno));
    return true;
}

} // namespace korvane
