#include "snippets/SnippetSystem.h"

#include "config/AtomicFile.h"
#include "config/TextLines.h"
#include "snippets/TagCursor.h"

namespace korvane {

int TSnippetSystem::AddGroup(std::string name) {
    Groups.push_back(std::make_unique<TSnippetGroup>(std::move(name)));
    return Count() - 1;
}

void TSnippetSystem::DeleteGroup(int index) {
    if (index < 0 || index >= Count()) return;
    Groups.erase(Groups.begin() + index);
}

void TSnippetSystem::LoadFromText(std::string_view text) {
    Groups.clear();
    // Every line ends in CR LF, so multi-line fields come back the same whatever
    // line ends the file had.
    std::string normalized;
    normalized.reserve(text.size() + text.size() / 8);
    TLineReader lines(text);
    std::string_view line;
    while (lines.Next(line)) {
        normalized += line;
        normalized += "\r\n";
    }
    TTagCursor cursor(normalized);
    // Only the upper-case opening tag counts here; group readers accept any case.
    while (cursor.RestContains("<SNIPPET_GROUP>") && cursor.MayCreate())
        Groups[static_cast<std::size_t>(AddGroup({}))]->ReadBlock(cursor);
}

void TSnippetSystem::LoadFromFile(const std::string& path) {
    // Read first, replace after: a file that fails to read must not empty the
    // groups, or the next save would wipe the saved snippets.
    std::string text;
    if (!ReadFileIfExists(path, text)) return;
    LoadFromText(text);
}

std::string TSnippetSystem::ToText() const {
    std::string text;
    for (const auto& group : Groups)
        group->WriteBlock(text);
    return text;
}

void TSnippetSystem::SaveToFile(const std::string& path) const {
    WriteFileAtomically(path, ToText());
}

} // namespace korvane
