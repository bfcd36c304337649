// Reads snippets.ini tag by tag from the front of a text. Every "<" opens a tag
// that runs to the next ">"; text between tags is skipped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane {

class TTagCursor {
public:
    // Groups plus snippets one read may create: far above any real file, and
    // low enough that a hostile file of bare tags cannot exhaust memory.
    static constexpr std::size_t MaxObjects = 100000;

    explicit TTagCursor(std::string_view text) : Text(text) {}

    // The next tag without its "<" and ">". False when no complete tag is left;
    // the cursor then stands at the end.
    bool ReadTag(std::string& tag);

    // Everything up to the closing tag (compared in upper case), which is
    // consumed. Inner tags are kept, in upper case when upperInnerTags. False when
    // the text ends first.
    bool ReadContent(std::string_view closingTag, bool upperInnerTags, std::string& content);

    // Whether the rest of the text still holds needle exactly. Remembers the
    // last hit, so that asking again before passing it costs nothing.
    bool RestContains(std::string_view needle);

    // Counts one more object; false (and the cursor moves to the end) past MaxObjects.
    bool MayCreate();

    std::size_t Position() const { return Pos; }
    bool AtEnd() const { return Pos >= Text.size(); }

private:
    std::string_view Text;
    std::size_t Pos = 0;
    std::size_t LastHit = std::string_view::npos;
    std::size_t Created = 0;
};

} // namespace korvane
