/*
 * Splits ssh config text into keywords and words, finds the lines that would run a local program,
 * expands Include patterns to files, and matches host names and variable names against ssh
 * wildcard patterns. ParseSshConfigLine uses SshConfigWords for its arguments. CommandOfLine, the
 * pattern matchers and IncludedFiles then work on the parsed TSshConfigLine values and keep no
 * state of their own.
 */
#include "engine/SshConfigLine.h"

#include <algorithm>
#include <cstdlib>
#include <glob.h>

namespace korvane {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
    return lower;
}

// Match criteria that take no value.
bool IsBareCriterion(const std::string& keyword) {
    return keyword == "all" || keyword == "canonical" || keyword == "final";
}

} // namespace

// The keyword ends at a blank or '=', so "Port=22", "Port = 22" and "Port 22" all give keyword
// "port" and Args ["22"]. At most one '=' after the keyword is skipped.
bool ParseSshConfigLine(std::string_view text, TSshConfigLine& out) {
    out.Keyword.clear();
    out.Args.clear();
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    // A '#' starts a comment only as the first non-blank character; a '#' later in the line stays
    // in the words.
    if (i == text.size() || text[i] == '#') return false;
    const size_t start = i;
    while (i < text.size() && !IsBlank(text[i]) && text[i] != '=')
        ++i;
    out.Keyword = Lower(text.substr(start, i - start));
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    if (i < text.size() && text[i] == '=') ++i;
    out.Args = SshConfigWords(text.substr(i));
    return !out.Keyword.empty();
}

std::vector<std::string> SshConfigWords(std::string_view text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        if (i == text.size()) break;
        std::string word;
        bool quoted = false; // as OpenSSH: quotes anywhere in a word, e.g. NAME="a b"
        // Each quote toggles quoting and is dropped, and blanks inside quotes stay. So a"b c"d
        // gives the one word "ab cd", "" gives an empty word, and an unclosed quote runs to the
        // end of the text.
        for (; i < text.size() && (quoted || !IsBlank(text[i])); ++i) {
            if (text[i] == '"')
                quoted = !quoted;
            else
                word += text[i];
        }
        words.push_back(std::move(word));
    }
    return words;
}

std::string CommandOfLine(const TSshConfigLine& line) {
    if (line.Keyword == "localcommand") return "LocalCommand";
    if (line.Keyword == "knownhostscommand") return "KnownHostsCommand";
    if (line.Keyword == "match") {
        // Match criteria are walked in pairs: every criterion except all, canonical and final
        // takes the next word as its value. So in "Match host exec" the word exec is a host
        // pattern and nothing is returned. A leading '!' is dropped, so "!exec" still counts.
        for (size_t i = 0; i < line.Args.size(); ++i) {
            std::string criterion = Lower(line.Args[i]);
            if (!criterion.empty() && criterion[0] == '!') criterion.erase(0, 1);
            if (criterion == "exec") return "Match exec";
            if (!IsBareCriterion(criterion)) ++i; // its value
        }
    }
    return {};
}

std::string ConfigFileIdentity(const std::string& file) {
    // With a null buffer, realpath allocates the result, which is freed below. A path that does
    // not exist or cannot be resolved keeps its given spelling.
    char* real = ::realpath(file.c_str(), nullptr);
    if (!real) return file;
    std::string path = real;
    std::free(real);
    return path;
}

std::vector<std::string> IncludedFiles(const std::string& pattern) {
    // Relative patterns give no files. A pattern that matches nothing, or fails to expand, also
    // gives none, since glob then returns non-zero. GLOB_TILDE expands the leading ~/, and glob
    // sorts its results.
    if (pattern.empty() || (pattern[0] != '/' && pattern.rfind("~/", 0) != 0)) return {};
    std::vector<std::string> files;
    glob_t found{};
    if (::glob(pattern.c_str(), GLOB_TILDE, nullptr, &found) == 0)
        files.assign(found.gl_pathv, found.gl_pathv + found.gl_pathc);
    ::globfree(&found);
    return files;
}

bool MatchesSshPattern(std::string_view text, std::string_view pattern, TPatternCase letterCase) {
    const auto same = [letterCase](char a, char b) {
        return letterCase == TPatternCase::Exact ? a == b : LowerAscii(a) == LowerAscii(b);
    };
    // Iterative wildcard match: on a mismatch, let the last '*' take one more character.
    size_t t = 0, p = 0, starP = std::string_view::npos, starT = 0;
    // Example: "web1" against "w*1". 'w' matches; '*' sets starP 1 and starT 1. Then '1' fails on
    // 'e' and again on 'b', each time restarting one character later. It finally matches the last
    // '1', leaving p at the end, so the result is true.
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], text[t]))) {
            ++t, ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starT = t;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "web" matches "web*".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

int MatchSshPatternList(std::string_view text, std::string_view list) {
    int result = 0;
    while (!list.empty()) {
        // A list without a comma is one pattern. The prefix removal is clamped to the list size,
        // so taking the last pattern empties the list.
        const size_t comma = std::min(list.find(','), list.size());
        std::string_view pattern = list.substr(0, comma);
        list.remove_prefix(std::min(comma + 1, list.size()));
        const bool negated = !pattern.empty() && pattern[0] == '!';
        if (negated) pattern.remove_prefix(1);
        // Empty entries, as in "a,,b", and a bare "!" are skipped.
        if (pattern.empty() || !MatchesSshPattern(text, pattern)) continue;
        // A matching negation decides at once, whatever its position: "web1" against "web*,!web1"
        // gives -1 even though web* matched first.
        if (negated) return -1;
        result = 1;
    }
    return result;
}

bool MatchesSshHostLine(std::string_view host, const std::vector<std::string>& words) {
    // Example: host "web1" with the words web* and !web1 is matched, because the first word
    // already gives 1 and the second is never looked at.
    for (const std::string& word : words)
        if (const int result = MatchSshPatternList(host, word); result != 0) return result > 0;
    return false;
}

} // namespace korvane
