// All snippet groups of the program and their file snippets.ini.
#pragma once

#include "snippets/SnippetGroup.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class TSnippetSystem {
public:
    std::vector<std::unique_ptr<TSnippetGroup>> Groups;

    // Appends an empty group of kind 0 and returns its index.
    int AddGroup(std::string name);
    // Ignored when index is out of range.
    void DeleteGroup(int index);
    int Count() const { return static_cast<int>(Groups.size()); }

    // Replaces all groups by the file's. A missing file changes nothing; one
    // that exists but cannot be read throws TFileError and also changes nothing.
    void LoadFromFile(const std::string& path);
    // Writes the whole file atomically with mode 0600. Throws TFileError.
    void SaveToFile(const std::string& path) const;

    // The reader (replacing all groups) and writer on text, as the file holds it.
    void LoadFromText(std::string_view text);
    std::string ToText() const;
};

} // namespace korvane
