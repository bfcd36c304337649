/*
 * Keeps a group's snippets in order as owned pointers and reads or writes the group block, whose
 * snippet blocks TSnippet writes in the same order. The text reader wraps the cursor reader, then
 * erases what the cursor consumed.
 */
#include "snippets/SnippetGroup.h"

#include "config/TextLines.h"
#include "snippets/TagCursor.h"

namespace korvane {

int TSnippetGroup::AddSnippet(std::string name) {
    Snippets.push_back(std::make_unique<TSnippet>(std::move(name)));
    return Count() - 1;
}

void TSnippetGroup::DeleteSnippet(int index) {
    if (index < 0 || index >= Count()) return;
    Snippets.erase(Snippets.begin() + index);
}

void TSnippetGroup::Clear() {
    Snippets.clear();
    Name.clear();
    PopupKind = PopupNone;
}

void TSnippetGroup::WriteBlock(std::string& text) const {
    text += "<SNIPPET_GROUP>\r\n";
    // Kind 0 writes no popup tag, and the reader then leaves PopupKind as it was.
    if (PopupKind == PopupFolders) text += "  <POPUPFOLDERS>\r\n";
    if (PopupKind == PopupFiles) text += "  <POPUPFILES>\r\n";
    text += "  <NAME>" + Name + "</NAME>\r\n";
    for (const auto& snippet : Snippets)
        snippet->WriteBlock(text);
    text += "</SNIPPET_GROUP>\r\n";
}

void TSnippetGroup::ReadBlock(std::string& text) {
    TTagCursor cursor(text);
    ReadBlock(cursor);
    text.erase(0, cursor.Position());
}

// A truncated block keeps what was read before the text ended.
void TSnippetGroup::ReadBlock(TTagCursor& cursor) {
    std::string tag;
    // Nothing is read unless the next tag is the group's opening tag, in any letter case.
    if (!cursor.ReadTag(tag) || UpperAscii(tag) != "SNIPPET_GROUP") return;
    std::string content;
    while (cursor.ReadTag(tag)) {
        std::string upper = UpperAscii(tag);
        if (upper == "/SNIPPET_GROUP") return;
        if (upper == "POPUPFOLDERS") {
            PopupKind = PopupFolders;
        } else if (upper == "POPUPFILES") {
            PopupKind = PopupFiles;
        } else if (upper == "NAME") {
            if (cursor.ReadContent("/NAME", true, content)) Name = content;
        } else if (upper == "SNIPPET") {
            // Past the cursor's object limit the whole read stops, keeping the snippets made so
            // far.
            if (!cursor.MayCreate()) return;
            Snippets[static_cast<std::size_t>(AddSnippet({}))]->ReadBlock(cursor);
        }
    }
}

} // namespace korvane
