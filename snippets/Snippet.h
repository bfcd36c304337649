// One snippet: a named shell command sent with one click, and its block in
// snippets.ini.
#pragma once

#include <string>

namespace korvane {

class TTagCursor;

class TSnippet {
public:
    explicit TSnippet(std::string name = {}) : Name(std::move(name)) {}

    std::string Name;
    std::string Description; // may hold CR LF line breaks
    std::string Command;     // may hold fill-in tags and "&lt;" / "&gt;"
    bool HasWindow = true;
    bool InvalidateDir = false;

    // Appends the snippet's block to text.
    void WriteBlock(std::string& text) const;
    // Reads one block from the front of text, the part after its opening tag,
    // and removes what it read.
    void ReadBlock(std::string& text);
    void ReadBlock(TTagCursor& cursor);
};

} // namespace korvane
