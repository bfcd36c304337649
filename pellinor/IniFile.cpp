/*
 * Keeps an INI file as sections of raw lines, so writing it back reproduces every line it did not
 * change. Parse splits the text into sections, and each line keeps its raw text plus, when it is
 * key=value, a trimmed key and value. Reads search this model by name without regard to case.
 * Writes edit or insert lines in place, and Text or Save joins everything back with CR LF.
 */
#include "pellinor/IniFile.h"

#include "config/AtomicFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace korvane {
namespace {

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    // The cast to unsigned char keeps isspace defined for bytes above 0x7F.
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::optional<int> ParseWholeNumber(const std::string& text) {
    std::string t = Trim(text);
    if (t.empty()) return std::nullopt;
    const char* first = t.data();
    const char* last = t.data() + t.size();
    // from_chars accepts a leading '-' but not '+', so a plus sign is skipped by hand; for example
    // "+42 " is trimmed to "+42" and parses as 42.
    if (*first == '+') ++first;
    int value = 0;
    auto [end, ec] = std::from_chars(first, last, value);
    // Trailing text is rejected, so "12px" gives nullopt. A number outside int's range makes
    // from_chars report an error, which also gives nullopt.
    if (ec != std::errc() || end != last) return std::nullopt;
    return value;
}

void TIniFile::Parse(const std::string& text) {
    // Section 0 is always unnamed and holds the lines before the first header; FindSection starts
    // at index 1 because of it.
    Sections.assign(1, TSection{});
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find_first_of("\r\n", pos);
        std::string raw =
            text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        if (eol == std::string::npos)
            pos = text.size();
        else
            pos = eol +
                  ((text[eol] == '\r' && eol + 1 < text.size() && text[eol + 1] == '\n') ? 2 : 1);

        std::string t = Trim(raw);
        // Header lines are not kept raw. Text writes them as "[Name]" with the trimmed name, so "[
        // Font ]" comes back as "[Font]".
        if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
            Sections.push_back(TSection{Trim(t.substr(1, t.size() - 2)), {}});
            continue;
        }
        TLine line{raw, {}, {}};
        size_t eq = t.find('=');
        // Blank lines, lines starting with ';' and lines starting with '=' keep only their raw
        // text, so lookups never match them.
        if (!t.empty() && t.front() != ';' && eq != std::string::npos && eq > 0) {
            line.Key = Trim(t.substr(0, eq));
            line.Value = Trim(t.substr(eq + 1));
        }
        Sections.back().Lines.push_back(std::move(line));
    }
}

void TIniFile::Load(const std::string& path) {
    std::string text;
    // When ReadWholeFile reports failure, the store is parsed from empty text and holds only the
    // unnamed section.
    if (!ReadWholeFile(path, text)) text.clear();
    Parse(text);
}

std::string TIniFile::Text() const {
    std::string out;
    for (const TSection& s : Sections) {
        // The unnamed leading section gets no header line, so lines before the first header are
        // written back bare.
        if (&s != &Sections.front() || !s.Name.empty()) out += "[" + s.Name + "]\r\n";
        for (const TLine& l : s.Lines)
            out += l.Raw + "\r\n";
    }
    return out;
}

void TIniFile::Save(const std::string& path) const {
    WriteFileAtomically(path, Text(), 0600);
}

TIniFile::TSection* TIniFile::FindSection(const std::string& name) {
    for (size_t i = 1; i < Sections.size(); ++i)
        if (SameName(Sections[i].Name, name)) return &Sections[i];
    return nullptr;
}

const TIniFile::TSection* TIniFile::FindSection(const std::string& name) const {
    return const_cast<TIniFile*>(this)->FindSection(name);
}

std::optional<std::string> TIniFile::ReadString(const std::string& section,
                                                const std::string& key) const {
    const TSection* s = FindSection(section);
    if (!s) return std::nullopt;
    for (const TLine& l : s->Lines)
        if (!l.Key.empty() && SameName(l.Key, key)) return l.Value;
    return std::nullopt;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int fallback) const {
    auto text = ReadString(section, key);
    if (!text) return fallback;
    return ParseWholeNumber(*text).value_or(fallback);
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& rawValue) {
    // A line break inside a value would split it into two lines of the file.
    std::string value = rawValue;
    std::replace(value.begin(), value.end(), '\r', ' ');
    std::replace(value.begin(), value.end(), '\n', ' ');
    // A store that was never parsed has no sections; adding the unnamed one first keeps named
    // sections from index 1 on.
    if (Sections.empty()) Sections.push_back(TSection{});
    TSection* s = FindSection(section);
    if (!s) {
        Sections.push_back(TSection{section, {}});
        s = &Sections.back();
    }
    for (TLine& l : s->Lines) {
        if (!l.Key.empty() && SameName(l.Key, key)) {
            l.Value = value;
            // The raw line is rebuilt as Key=value, so the original spacing around '=' is lost,
            // but only on this line.
            l.Raw = l.Key + "=" + value;
            return;
        }
    }
    // New keys go after the section's last key, before trailing blank lines.
    auto at = s->Lines.end();
    while (at != s->Lines.begin() && Trim(std::prev(at)->Raw).empty())
        --at;
    // For example, lines "a=1", "", "" put the new key at index 1, ahead of the two blanks.
    s->Lines.insert(at, TLine{key + "=" + value, key, value});
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
    WriteString(section, key, std::to_string(value));
}

} // namespace korvane
