// Finding a text or a regular expression in terminal rows. Rows are read as the user sees
// them: a row whose last cell is written goes on in the next one (a soft wrap), a row that
// ends in never-written cells ends its line, never-written cells inside a row match
// nothing, a wide character is one character and a cluster its code points.
#pragma once

#include "terminal/ScreenElements.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class TGraphemePool;

struct TSearchQuery {
    std::string Text; // UTF-8
    bool Regex = false;
    bool MatchCase = true;
    bool WholeWord = false;

    friend bool operator==(const TSearchQuery&, const TSearchQuery&) = default;
};

// A pattern that does not compile; what() is the message for the user.
class TSearchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A cell by its row (whatever numbering the caller feeds rows with) and column.
struct TTextPos {
    std::int64_t Row = 0;
    int Col = 0;
    friend auto operator<=>(const TTextPos&, const TTextPos&) = default;
};

struct TTextMatch {
    TTextPos First; // first cell
    TTextPos Last;  // last cell (a wide character's head)
};

// A compiled query. Empty matches are never reported: a pattern that only matches
// nothing finds nothing.
class TSearchPattern {
public:
    // Throws TSearchError for an empty text, a text with a NUL, or a bad regex.
    explicit TSearchPattern(const TSearchQuery& query);
    ~TSearchPattern();
    TSearchPattern(const TSearchPattern&) = delete;
    TSearchPattern& operator=(const TSearchPattern&) = delete;

    const TSearchQuery& Query() const { return Wanted; }
    // Calls found with the byte ranges of the matches in text from byte from on, left to
    // right, not overlapping (overlapping: each start after the last one's start) until it
    // returns false.
    void Matches(std::string_view text, std::size_t from, bool overlapping,
                 const std::function<bool(std::size_t, std::size_t)>& found) const;
    // A row whose cells hold neither character can hold no match start; 0: no such hint.
    char32_t FirstChar() const { return First; }
    char32_t FirstChar2() const { return First2; }
    // ASCII text that every match begins with, compared in any case when PrefixCaseless;
    // empty when none is known. WholePrefix: a match is exactly the prefix.
    const std::string& Prefix() const { return Begins; }
    bool PrefixCaseless() const { return !Wanted.MatchCase; }
    bool WholePrefix() const { return !Wanted.Regex && Begins.size() == Wanted.Text.size(); }

private:
    struct TCode;
    TSearchQuery Wanted;
    std::unique_ptr<TCode> Code;
    char32_t First = 0, First2 = 0;
    std::string Begins;
};

// The texts of lines as the matcher reads them, with the cell of each character, one after
// another in a few buffers: built where the cells are, matched wherever the pattern is (see
// TTextMatcher).
struct TLineBatch {
    struct TCharAt {
        std::uint32_t Byte; // from the line's start
        std::uint32_t Row;  // of the line's rows
        std::int32_t Col;
    };
    struct TLine {
        std::int64_t First = 0; // the number of the line's first row
        // Matches that begin on this row or later are left to the next piece of the line.
        std::int64_t Before = 0;
        // Where its parts begin; each ends where the next line's begins.
        std::uint32_t Text = 0, Chars = 0, Breaks = 0, Found = 0;
        bool HasText = false; // else Found holds the matches its cells gave
    };
    std::vector<TLine> Lines;
    std::string Text;
    std::vector<TCharAt> Chars;
    std::vector<std::uint32_t> Breaks; // where never-written cells split a line's text
    std::vector<TTextMatch> Found;

    bool Empty() const { return Lines.empty(); }
    void Clear() {
        Lines.clear();
        Text.clear();
        Chars.clear();
        Breaks.clear();
        Found.clear();
    }
};

// Feeds rows in order, oldest first, and reports the matches of every line once it is
// complete. Rows of a line that goes on are copied; a line longer than MaxJoinedRows rows
// is matched in pieces of that many rows that overlap by CarriedRows.
class TLineMatcher {
public:
    // Bounds the rows held and read again: a wrap that never ends (a flood without line
    // ends) costs linear time. A match may span up to CarriedRows rows.
    static constexpr int MaxJoinedRows = 256;
    static constexpr int CarriedRows = 64;
    // Returns whether to go on.
    using TSink = std::function<bool(const TTextMatch&)>;

    // overlapping: every start position's first match, for a search from a given cell.
    TLineMatcher(const TSearchPattern& pattern, const TGraphemePool* clusters,
                 bool overlapping = false)
        : Pattern(&pattern), Clusters(clusters), Overlapping(overlapping) {}

    // Lines that need their text matched, and the matches the cells gave, go here in order
    // instead of to the sink (see TTextMatcher); none: matched at once.
    TLineBatch* Deferred = nullptr;

    // Returns false when the sink asked to stop.
    bool Row(const TScreenLine& line, std::int64_t row, const TSink& sink);
    // The line fed last ends here (the end of the rows fed).
    bool End(const TSink& sink);
    void Reset() {
        Held = 0;
        Reported.reset();
    }

    // The matches of the line made of rows (numbered from first on), left to right; with
    // overlapping, every start position's first match. scratch: kept for its capacity.
    static void MatchLine(const TSearchPattern& pattern, const TGraphemePool* clusters,
                          const std::vector<const TScreenLine*>& rows, std::int64_t first,
                          bool overlapping, const TSink& sink, TLineBatch& scratch);
    // Adds the line made of rows to the batch.
    static void BuildText(const TGraphemePool* clusters,
                          const std::vector<const TScreenLine*>& rows, std::int64_t first,
                          std::int64_t before, TLineBatch& out);
    // Matches the text of the batch's line.
    static bool MatchText(const TSearchPattern& pattern, const TLineBatch& batch, std::size_t line,
                          bool overlapping, const TSink& sink);
    // Whether the row holds a cell a match can begin with (see TSearchPattern::FirstChar).
    static bool MayMatch(const TSearchPattern& pattern, const TScreenLine& line);

private:
    // Matches the pending rows and last; reports the matches that begin before row before.
    bool Flush(const TScreenLine* last, std::int64_t before, const TSink& sink);
    // Finds the pattern's prefix in the cells of rows: the matches themselves when it is the
    // whole pattern, else whether the rows may hold one. Rows with clusters go the text's way.
    enum class TCells { None, Some, Unknown };
    TCells MatchCells(const std::vector<const TScreenLine*>& rows, std::int64_t first,
                      const TSink& sink) const;

    const TSearchPattern* Pattern;
    const TGraphemePool* Clusters;
    bool Overlapping;
    std::vector<TScreenLine> Pending; // the first Held are in use; the rest keep capacity
    std::size_t Held = 0;
    std::int64_t PendingFrom = 0;
    bool PendingMay = false;
    // Kept for their capacity between flushes.
    std::vector<const TScreenLine*> FlushRows;
    TLineBatch FlushText;
    // The match reported last: a piece read again reports nothing that overlaps it.
    std::optional<TTextMatch> Reported;
};

// Matches deferred lines, in the order they were deferred; it may run on a thread of its
// own with a pattern of its own.
class TTextMatcher {
public:
    TTextMatcher(const TSearchQuery& query, bool overlapping)
        : Pattern(query), Overlapping(overlapping) {}
    void Match(const TLineBatch& batch, std::vector<TTextMatch>& out);

private:
    TSearchPattern Pattern;
    bool Overlapping;
    std::optional<TTextMatch> Reported;
};

// Whether the row's last cell is written, so that its line goes on in the next row.
bool GoesOn(const TScreenLine& line);

} // namespace korvane
