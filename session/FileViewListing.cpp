#include "session/FileViewListing.h"

#include "config/Utf8Text.h"
#include "terminal/Encodings.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <algorithm>
#include <memory>
#include <pcre2.h>
#include <stdexcept>

namespace korvane {
namespace {

constexpr std::string_view ListingPattern = "^(.*?)(\\/|@)?$";

struct TCodeDeleter {
    void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct TMatchDataDeleter {
    void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};

// Multi-line, newline LF only: a CR before a line feed stays part of the line.
const pcre2_code* ListingRegex() {
    static const std::unique_ptr<pcre2_code, TCodeDeleter> code = [] {
        pcre2_compile_context* ctx = pcre2_compile_context_create(nullptr);
        pcre2_set_newline(ctx, PCRE2_NEWLINE_LF);
        int err = 0;
        PCRE2_SIZE offset = 0;
        pcre2_code* c = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(ListingPattern.data()),
                                      ListingPattern.size(), PCRE2_MULTILINE, &err, &offset, ctx);
        pcre2_compile_context_free(ctx);
        if (!c) throw std::logic_error("listing pattern does not compile");
        return std::unique_ptr<pcre2_code, TCodeDeleter>(c);
    }();
    return code.get();
}

bool IsBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Byte-wise comparison with ASCII letters lowered: <0, 0, >0.
int CompareLowered(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(LowerAscii(a[i]));
        const auto y = static_cast<unsigned char>(LowerAscii(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

std::vector<TParsedEntry> ParseListing(std::string_view output) {
    while (!output.empty() && IsBlankOrControl(output.front()))
        output.remove_prefix(1);
    while (!output.empty() && IsBlankOrControl(output.back()))
        output.remove_suffix(1);

    std::vector<TParsedEntry> entries;
    std::unique_ptr<pcre2_match_data, TMatchDataDeleter> match(
        pcre2_match_data_create_from_pattern(ListingRegex(), nullptr));
    const auto subject = reinterpret_cast<PCRE2_SPTR>(output.data());
    bool first = true;
    PCRE2_SIZE offset = 0;
    uint32_t options = 0;
    while (offset <= output.size()) {
        const int rc = pcre2_match(ListingRegex(), subject, output.size(), offset, options,
                                   match.get(), nullptr);
        if (rc < 0) {
            if (options == 0 || offset >= output.size()) break;
            // The empty match just found may not repeat here: move on by one byte.
            ++offset;
            options = 0;
            continue;
        }
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(match.get());
        if (!first) {
            TParsedEntry entry;
            entry.Name.assign(output.substr(ov[2], ov[3] - ov[2]));
            if (rc > 2 && ov[4] != PCRE2_UNSET) {
                entry.Kind = FileViewKindFolder;
                entry.Mark = output[ov[4]];
            }
            entries.push_back(std::move(entry));
        }
        first = false;
        options = ov[0] == ov[1] ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
        offset = ov[1];
    }
    if (!entries.empty()) entries.pop_back(); // the prompt line
    return entries;
}

std::string ListingDirectory(const TParsedEntry& last) {
    return last.Mark ? last.Name + last.Mark : last.Name;
}

int FileViewImage(const TParsedEntry& entry) {
    return entry.Name == ".." ? FileViewImageUp : entry.Kind;
}

bool FileViewLess(int image1, std::string_view caption1, int image2, std::string_view caption2) {
    if (image1 != image2) return image1 < image2;
    return CompareLowered(caption1, caption2) < 0;
}

void SortForFileView(std::vector<TParsedEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TParsedEntry& a, const TParsedEntry& b) {
                         return FileViewLess(FileViewImage(a), a.Name, FileViewImage(b), b.Name);
                     });
}

std::string FileViewDisplayName(std::string_view name, std::string_view encoding) {
    if (IsUtf8(name)) return std::string(name);
    if (!IsUtf8Encoding(encoding))
        if (auto decoded = DecodeToUtf8(name, encoding)) return *decoded;
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string shown;
    while (!name.empty()) {
        std::size_t n = Utf8SequenceLength(name);
        if (n == 0) {
            const auto byte = static_cast<unsigned char>(name[0]);
            shown += {'\\', 'x', Hex[byte >> 4], Hex[byte & 0xF]};
            n = 1;
        } else {
            shown.append(name.substr(0, n));
        }
        name.remove_prefix(n);
    }
    return shown;
}

std::string ShellQuote(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::string ChangeDirCommand(std::string_view folderName) {
    return "cd " + ShellQuote(folderName) + "\n";
}

std::string TypedChangeDirCommand(std::string_view typed) {
    return "cd " + std::string(typed) + "\n";
}

} // namespace korvane
