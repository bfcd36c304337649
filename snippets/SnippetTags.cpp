#include "snippets/SnippetTags.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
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
        pcre2_code* c = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kTagPattern.data()), kTagPattern.size(), 0, &err,
                                      &offset, ctx);
        pcre2_compile_context_free(ctx);
        if (!c) throw std::logic_error("snippet tag pattern does not compile");
        return std::unique_ptr<pcre2_code, TCodeDeleter>(c);
    }();
    return code.get();
}

bool StartsWithAt(std::string_view text, std::size_t pos, std::string_view word) {
    return text.substr(pos, word.size()) == word;
}

// Length of the tag at pos that belongs to label, or 0: "<" TBOX|CONTEXT, then
// ">" for the empty label, or ":" label and then ">" or ":" default ">".
std::size_t TagLengthFor(std::string_view text, std::size_t pos, std::string_view label) {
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
    std::size_t end = text.find_first_of(">\r\n", p + 1);  // a tag never spans a line
    if (end == std::string_view::npos || text[end] != '>') return 0;
    return end + 1 - pos;
}

}  // namespace

TStringArray GetSnippetTags(std::string_view command) {
    TStringArray tags;
    std::unique_ptr<pcre2_match_data, TMatchDataDeleter> match(
        pcre2_match_data_create_from_pattern(TagRegex(), nullptr));
    auto subject = reinterpret_cast<PCRE2_SPTR>(command.data());
    PCRE2_SIZE offset = 0;
    while (offset <= command.size()) {
        int rc = pcre2_match(TagRegex(), subject, command.size(), offset, 0, match.get(), nullptr);
        if (rc < 0) break;  // no further match, or a match limit on absurd input
        PCRE2_SIZE* ov = pcre2_get_ovector_pointer(match.get());
        tags.emplace_back(command.substr(ov[0], ov[1] - ov[0]));
        offset = ov[1];  // every match holds at least "<" and ">", so this advances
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
        for (const TFields& f : fields) known = known || f.Label == field.Label;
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

std::string ApplyFields(std::string_view command, const std::vector<TFieldValue>& rows) {
    std::string out;
    std::size_t pos = 0;
    while (pos < command.size()) {
        std::size_t length = 0;
        const TFieldValue* row = nullptr;
        if (command[pos] == '<')
            for (const TFieldValue& r : rows)
                if ((length = TagLengthFor(command, pos, r.Label)) != 0) {
                    row = &r;
                    break;
                }
        if (row) {
            out += row->Value;
            pos += length;
        } else {
            out += command[pos++];
        }
    }
    return out;
}

}  // namespace korvane
