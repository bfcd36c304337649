#include "snippets/SnippetTags.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <algorithm>
#include <memory>
#include <pcre2.h>
#include <stdexcept>

namespace korvane {
namespace {

constexpr std::string_view kTagPattern = "<(TBOX|CONTEXT)(.*?)>";

struct TCodeDeleter {
    void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct TMatchDataDeleter {
    void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};

// Compiled once; "." stops at CR and LF so a tag cannot span a line break.
const pcre2_code* TagRegex() {
    static const std::unique_ptr<pcre2_code, TCodeDeleter> code = [] {
        pcre2_compile_context* ctx = pcre2_compile_context_create(nullptr);
        pcre2_set_newline(ctx, PCRE2_NEWLINE_ANYCRLF);
        int err = 0;
        PCRE2_SIZE offset = 0;
        pcre2_code* c = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kTagPattern.data()),
                                      kTagPattern.size(), 0, &err, &offset, ctx);
        pcre2_compile_context_free(ctx);
        if (!c) throw std::logic_error("snippet tag pattern does not compile");
        return std::unique_ptr<pcre2_code, TCodeDeleter>(c);
    }();
    return code.get();
}

bool StartsWithAt(std::string_view text, std::size_t pos, std::string_view word) {
    return text.substr(pos, word.size()) == word;
}

// The first ">", CR or LF at or after pos (the text's size when none): where a
// tag's default must end. Queries move forward during one pass, so the last
// answer is reused until pos passes it, keeping the pass linear.
class TTagEnd {
public:
    explicit TTagEnd(std::string_view text) : Text(text) {}
    std::size_t From(std::size_t pos) {
        if (pos < Start || pos > Known) {
            Start = pos;
            Known = std::min(Text.find_first_of(">\r\n", pos), Text.size());
        }
        return Known;
    }

private:
    std::string_view Text;
    std::size_t Start = 1;
    std::size_t Known = 0; // Start > Known: nothing known yet
};

// Length of the tag at pos that belongs to label, or 0: "<" TBOX|CONTEXT, then
// ">" for the empty label, or ":" label and then ">" or ":" default ">".
std::size_t TagLengthFor(std::string_view text, std::size_t pos, std::string_view label,
                         TTagEnd& tagEnd) {
    std::size_t p = pos + 1;
    if (StartsWithAt(text, p, "TBOX"))
        p += 4;
    else if (StartsWithAt(text, p, "CONTEXT"))
        p += 7;
    else
        return 0;
    if (label.empty()) return StartsWithAt(text, p, ">") ? p + 1 - pos : 0;
    if (!StartsWithAt(text, p, ":") || !StartsWithAt(text, p + 1, label)) return 0;
    p += 1 + label.size();
    if (StartsWithAt(text, p, ">")) return p + 1 - pos;
    if (!StartsWithAt(text, p, ":")) return 0;
    std::size_t end = tagEnd.From(p + 1);
    if (end == text.size() || text[end] != '>') return 0;
    return end + 1 - pos;
}

} // namespace

TStringArray GetSnippetTags(std::string_view command) {
    TStringArray tags;
    std::unique_ptr<pcre2_match_data, TMatchDataDeleter> match(
        pcre2_match_data_create_from_pattern(TagRegex(), nullptr));
    auto subject = reinterpret_cast<PCRE2_SPTR>(command.data());
    // No tag crosses a line end, so each line is searched only up to its last
    // ">": every attempt there succeeds, and a long line of "<TBOX" without a
    // ">" costs one pass instead of one scan per "<".
    for (std::size_t lineStart = 0; lineStart < command.size();) {
        std::size_t lineEnd = command.find_first_of("\r\n", lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = command.size();
        std::size_t lastGt = command.substr(lineStart, lineEnd - lineStart).rfind('>');
        if (lastGt != std::string_view::npos) {
            const std::size_t end = lineStart + lastGt + 1;
            for (PCRE2_SIZE offset = lineStart; offset < end;) {
                int rc = pcre2_match(TagRegex(), subject, end, offset, 0, match.get(), nullptr);
                if (rc < 0) break; // no further match, or a match limit on absurd input
                PCRE2_SIZE* ov = pcre2_get_ovector_pointer(match.get());
                tags.emplace_back(command.substr(ov[0], ov[1] - ov[0]));
                offset = ov[1]; // every match holds at least "<" and ">", so this advances
            }
        }
        lineStart = lineEnd + 1;
    }
    return tags;
}

TFieldsArray GetParsedTags(const TStringArray& tags, std::string_view contextValue) {
    TFieldsArray fields;
    for (const std::string& tag : tags) {
        std::string inner = tag;
        if (auto lt = inner.find('<'); lt != std::string::npos) inner.erase(lt, 1);
        if (auto gt = inner.find('>'); gt != std::string::npos) inner.erase(gt, 1);
        TStringArray parts = Explode(inner, ":");
        parts.resize(std::max<std::size_t>(parts.size(), 3));
        TFields field{parts[0], parts[1], {}};
        if (field.TagType == "TBOX") field.DefaultValue = parts[2];
        if (field.TagType == "CONTEXT") field.DefaultValue = std::string(contextValue);
        bool known = false;
        for (const TFields& f : fields)
            known = known || f.Label == field.Label;
        if (!known) fields.push_back(std::move(field));
    }
    return fields;
}

TStringArray Explode(std::string_view text, std::string_view separator) {
    TStringArray pieces;
    if (separator.empty()) return {std::string(text)};
    std::size_t start = 0;
    for (std::size_t hit; (hit = text.find(separator, start)) != std::string_view::npos;
         start = hit + separator.size())
        pieces.emplace_back(text.substr(start, hit - start));
    pieces.emplace_back(text.substr(start));
    return pieces;
}

std::string ApplyFields(std::string_view command, const std::vector<TFieldValue>& rows,
                        const std::function<std::string(std::string_view)>& literal) {
    std::string out;
    TTagEnd tagEnd(command);
    std::size_t pos = 0, plain = 0; // the text from plain to pos has no tag in it
    const auto flush = [&] {
        const std::string_view text = command.substr(plain, pos - plain);
        out += literal ? literal(text) : std::string(text);
    };
    while (pos < command.size()) {
        std::size_t length = 0;
        const TFieldValue* row = nullptr;
        if (command[pos] == '<')
            for (const TFieldValue& r : rows)
                if ((length = TagLengthFor(command, pos, r.Label, tagEnd)) != 0) {
                    row = &r;
                    break;
                }
        if (row) {
            flush();
            out += row->Value;
            pos += length;
            plain = pos;
        } else {
            ++pos;
        }
    }
    flush();
    return out;
}

} // namespace korvane
