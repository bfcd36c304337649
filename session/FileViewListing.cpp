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

bool IsControl(char c) {
    return static_cast<unsigned char>(c) < ' ' || c == '\x7F';
}

bool IsPrintableAscii(char c) {
    return c >= ' ' && c <= '~';
}

void AppendHexByte(std::string& out, char c) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(c);
    out += {'\\', 'x', Hex[byte >> 4], Hex[byte & 0xF]};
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
    std::string decoded;
    if (IsUtf8(name)) {
        decoded = name;
    } else if (auto text = IsUtf8Encoding(encoding) ? std::nullopt : DecodeToUtf8(name, encoding)) {
        decoded = std::move(*text);
    } else {
        while (!name.empty()) {
            std::size_t n = Utf8SequenceLength(name);
            if (n == 0) {
                AppendHexByte(decoded, name[0]);
                n = 1;
            } else {
                decoded.append(name.substr(0, n));
            }
            name.remove_prefix(n);
        }
    }
    // A control character would show as nothing, or as a box: a name holding one looks
    // like another name.
    std::string shown;
    shown.reserve(decoded.size());
    for (char c : decoded) {
        if (IsControl(c))
            AppendHexByte(shown, c);
        else
            shown += c;
    }
    return shown;
}

namespace {

// A printable gap this short between two other bytes costs less inside the printf piece
// (4 characters a byte at most) than as a quoted piece between two (some 16 characters).
constexpr std::size_t MergedGap = 4;

// Where the printf piece starting at i (a byte outside printable ASCII) ends.
std::size_t PrintfPieceEnd(std::string_view text, std::size_t i) {
    std::size_t end = i;
    for (;;) {
        while (end < text.size() && !IsPrintableAscii(text[end]))
            ++end;
        std::size_t next = end;
        while (next < text.size() && IsPrintableAscii(text[next]))
            ++next;
        if (next < text.size() && next - end <= MergedGap) {
            end = next;
        } else if (text[end - 1] == '\n' && end < text.size()) {
            ++end; // the substitution would drop a line feed ending its output
        } else {
            return end;
        }
    }
}

// As few digits as the byte needs: the next character of the format is "\" or "'".
void AppendOctal(std::string& out, unsigned char byte) {
    out += '\\';
    if (byte >= 0100) out += char('0' + (byte >> 6));
    if (byte >= 010) out += char('0' + ((byte >> 3) & 7));
    out += char('0' + (byte & 7));
}

} // namespace

TShellText ShellQuote(std::string_view text) {
    if (!text.empty() && text.back() == '\n') return {{}, ShellRefusalLineBreak};
    if (text.empty()) return {"''", {}};
    std::string quoted;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t end = i;
        if (text[i] == '\'') {
            quoted += "\\'";
            ++end;
        } else if (IsPrintableAscii(text[i])) {
            while (end < text.size() && IsPrintableAscii(text[end]) && text[end] != '\'')
                ++end;
            quoted.append("'").append(text.substr(i, end - i)).append("'");
        } else {
            end = PrintfPieceEnd(text, i);
            quoted += "\"$(printf '";
            for (std::size_t k = i; k < end; ++k)
                AppendOctal(quoted, static_cast<unsigned char>(text[k]));
            quoted += "')\"";
        }
        i = end;
    }
    if (quoted.size() > MaxShellWord) return {{}, ShellRefusalTooLong};
    return {std::move(quoted), {}};
}

namespace {

// "cd ", what goes unquoted before the path, the path quoted, and the line feed.
TShellText ChangeDirLine(std::string_view head, std::string_view path) {
    TShellText word = ShellQuote(path);
    if (word.Refused()) return word;
    return {"cd " + std::string(head) + word.Text + "\n", {}};
}

std::string Relative(std::string_view path) {
    return path.substr(0, 1) == "/" ? std::string(path) : "./" + std::string(path);
}

} // namespace

TShellText ChangeDirCommand(std::string_view folderName) {
    return ChangeDirLine({}, Relative(folderName));
}

TShellText TypedChangeDirCommand(std::string_view typed) {
    // Only a leading "~/" goes unquoted, for the shell to expand to the home folder.
    if (typed == "~") typed = "~/";
    if (typed.substr(0, 2) == "~/") {
        typed.remove_prefix(2);
        return typed.empty() ? TShellText{"cd ~/\n", {}} : ChangeDirLine("~/", typed);
    }
    return ChangeDirLine({}, Relative(typed));
}

} // namespace korvane
