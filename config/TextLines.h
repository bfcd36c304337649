// Line splitting, number parsing and file reading shared by the readers of the
// saved files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

// Walks a text line by line without copying. Lines end in LF or CR LF (files
// edited on Linux lose the CR); a last line without an end counts too.
class TLineReader {
public:
    explicit TLineReader(std::string_view text) : Text(text) {}
    // False once the text is used up.
    bool Next(std::string_view& line);

private:
    std::string_view Text;
    std::size_t Pos = 0;
};

// A decimal 32-bit integer with an optional sign and nothing else around it.
[[nodiscard]] bool ParseDecimal(std::string_view text, std::int32_t& out);

// ASCII upper case: the files are single-byte text and only tag and key words
// are compared this way.
std::string UpperAscii(std::string_view text);

// Reads the whole file. False when it does not exist; throws TFileError when it
// exists but cannot be opened or read.
[[nodiscard]] bool ReadFileIfExists(const std::string& path, std::string& out);

} // namespace korvane
