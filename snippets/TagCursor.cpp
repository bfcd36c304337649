/*
 * Walks a string view by index. ReadTag and ReadContent move the position past each tag they take,
 * RestContains looks ahead without moving it, and MayCreate counts objects against the limit.
 */
#include "snippets/TagCursor.h"

#include "config/TextLines.h"

namespace korvane {

bool TTagCursor::ReadTag(std::string& tag) {
    std::size_t open = Text.find('<', Pos);
    // With no "<" left the npos carries through, so both missing cases end at the text's end.
    std::size_t close = open == std::string_view::npos ? open : Text.find('>', open + 1);
    if (close == std::string_view::npos) {
        Pos = Text.size();
        return false;
    }
    tag.assign(Text.substr(open + 1, close - open - 1));
    Pos = close + 1;
    return true;
}

bool TTagCursor::ReadContent(std::string_view closingTag, bool upperInnerTags,
                             std::string& content) {
    std::string result;
    std::string tag;
    for (;;) {
        std::size_t open = Text.find('<', Pos);
        if (open == std::string_view::npos) {
            Pos = Text.size();
            return false;
        }
        std::string_view piece = Text.substr(Pos, open - Pos);
        if (!ReadTag(tag)) return false;
        std::string upper = UpperAscii(tag);
        if (upper == closingTag) {
            content = std::move(result);
            // result already holds every earlier piece and inner tag; the piece just before the
            // closing tag is added last.
            content += piece;
            return true;
        }
        result += piece;
        result += '<';
        result += upperInnerTags ? upper : tag;
        result += '>';
    }
}

bool TTagCursor::RestContains(std::string_view needle) {
    // A remembered hit still at or after the position answers without searching; once the cursor
    // passes it, the next call searches again.
    if (LastHit != std::string_view::npos && LastHit >= Pos) return true;
    LastHit = Text.find(needle, Pos);
    return LastHit != std::string_view::npos;
}

bool TTagCursor::MayCreate() {
    if (Created >= MaxObjects) {
        Pos = Text.size();
        return false;
    }
    ++Created;
    return true;
}

} // namespace korvane
