// A small INI file in the Windows profile style: [Section] and Key=Value lines,
// names compared without regard to letter case. Lines it does not understand
// are kept, so writing a key never loses the rest of the file.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvane {

class TIniFile {
public:
    // Parses text; any line ending (CR LF, LF, CR) is accepted.
    void Parse(const std::string& text);
    // Reads path; a missing file leaves the store empty. Throws TFileError on read errors.
    void Load(const std::string& path);
    // Writes atomically with mode 0600, lines ended by CR LF. Throws TFileError.
    void Save(const std::string& path) const;
    std::string Text() const;

    std::optional<std::string> ReadString(const std::string& section, const std::string& key) const;
    // A missing key or a value that is not a whole number gives fallback.
    int ReadInteger(const std::string& section, const std::string& key, int fallback) const;
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);

private:
    struct TLine {
        std::string Raw; // kept as read for comments and unknown lines
        std::string Key; // empty unless a key=value line
        std::string Value;
    };
    struct TSection {
        std::string Name; // empty for lines before the first section
        std::vector<TLine> Lines;
    };
    TSection* FindSection(const std::string& name);
    const TSection* FindSection(const std::string& name) const;

    std::vector<TSection> Sections;
};

// Parses a whole decimal number with optional sign and surrounding blanks;
// nothing else is accepted. Values outside int give nullopt.
std::optional<int> ParseWholeNumber(const std::string& text);

} // namespace korvane
