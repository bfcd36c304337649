// A named, ordered list of snippets and its block in snippets.ini.
#pragma once

#include "snippets/Snippet.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvane {

class TSnippetGroup {
public:
    static constexpr std::int32_t PopupNone = 0;    // shown on the snippets bar
    static constexpr std::int32_t PopupFolders = 1; // the File View menu for folders
    static constexpr std::int32_t PopupFiles = 2;   // the File View menu for files

    explicit TSnippetGroup(std::string name = {}) : Name(std::move(name)) {}

    std::string Name;
    std::vector<std::unique_ptr<TSnippet>> Snippets;
    std::int32_t PopupKind = PopupNone; // set only by the reader

    // Appends a snippet with the defaults and returns its index.
    int AddSnippet(std::string name);
    // Ignored when index is out of range.
    void DeleteSnippet(int index);
    int Count() const { return static_cast<int>(Snippets.size()); }
    // Frees the snippets, empties Name, PopupKind 0.
    void Clear();

    // Appends the group's block to text.
    void WriteBlock(std::string& text) const;
    // Reads one group block from the front of text and removes what it read.
    // With WriteBlock and Clear this is also the editor's undo.
    void ReadBlock(std::string& text);
    void ReadBlock(TTagCursor& cursor);
};

} // namespace korvane
