/*
 * Writes and reads one snippet's block of the snippets file, each field on its own CR LF line
 * between tags. Description line breaks become "<B>" on writing and turn back into CR LF on
 * reading. The string ReadBlock wraps the cursor ReadBlock, then cuts the consumed text from the
 * front.
 */
#include "snippets/Snippet.h"

#include "config/TextLines.h"
#include "snippets/TagCursor.h"

namespace korvane {
namespace {

// The result is built in a new string, so a replacement that contains from is never searched
// again. Each search restarts just past the last hit: "a<B>b" with "<B>" to CR LF gives "a\r\nb".
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t hit; (hit = text.find(from, start)) != std::string::npos;
         start = hit + from.size()) {
        out.append(text, start, hit - start);
        out += to;
    }
    out.append(text, start, std::string::npos);
    text = std::move(out);
}

// The description must stay on one line of the file. A lone LF (typed on
// Linux) is a line break too; it comes back as CR LF.
std::string EscapeDescription(const std::string& description) {
    std::string out;
    for (std::size_t i = 0; i < description.size(); ++i) {
        // A CR LF pair becomes one "<B>", not two; a CR standing alone is copied as it is.
        if (description[i] == '\r' && i + 1 < description.size() && description[i + 1] == '\n') {
            out += "<B>";
            ++i;
        } else if (description[i] == '\n') {
            out += "<B>";
        } else {
            out += description[i];
        }
    }
    return out;
}

} // namespace

void TSnippet::WriteBlock(std::string& text) const {
    text += "  <SNIPPET>\r\n";
    text += "    <NAME>" + Name + "</NAME>\r\n";
    text += "    <DESC>" + EscapeDescription(Description) + "</DESC>\r\n";
    text += "    <CMD>" + Command + "</CMD>\r\n";
    text += std::string("    <WINDOW ") + (HasWindow ? "1" : "0") + ">\r\n";
    text += std::string("    <INVALIDATE ") + (InvalidateDir ? "1" : "0") + ">\r\n";
    text += "  </SNIPPET>\r\n";
}

void TSnippet::ReadBlock(std::string& text) {
    TTagCursor cursor(text);
    ReadBlock(cursor);
    text.erase(0, cursor.Position());
}

// A field whose closing tag never comes (a truncated file) keeps its value.
void TSnippet::ReadBlock(TTagCursor& cursor) {
    std::string tag;
    std::string content;
    while (cursor.ReadTag(tag)) {
        std::size_t blank = tag.find(' ');
        std::string name = UpperAscii(tag.substr(0, blank));
        // A tag such as "WINDOW 1" splits at the first blank into name "WINDOW" and value "1"; a
        // tag with no blank gets an empty value, which reads as false below.
        std::string value = blank == std::string::npos ? std::string() : tag.substr(blank + 1);
        if (name == "/SNIPPET") return;
        if (name == "NAME") {
            if (cursor.ReadContent("/NAME", false, content)) Name = content;
        } else if (name == "DESC") {
            if (cursor.ReadContent("/DESC", false, content)) {
                ReplaceAll(content, "<B>", "\r\n");
                Description = content;
            }
        } else if (name == "CMD") {
            // Inner tags keep their own case here, so fill-in tags in the command read back
            // exactly as written.
            if (cursor.ReadContent("/CMD", false, content)) Command = content;
        } else if (name == "WINDOW") {
            HasWindow = value == "1";
        } else if (name == "INVALIDATE") {
            InvalidateDir = value == "1";
        }
    }
}

} // namespace korvane
