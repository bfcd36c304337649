// Finding a pattern in the scrollback and the screen of one terminal: the next match from
// a cell, and every match counted a slice at a time so that the owner stays responsive.
#pragma once

#include "terminal/TextSearch.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace korvane {

class TScreenBuffer;

// The first match that begins at or after from (virtual rows), or the match with the
// last end at or before from, whose last cell may be from itself.
std::optional<TTextMatch> FindFrom(const TScreenBuffer& buffer, const TSearchPattern& pattern,
                                   const TGraphemePool* clusters, TTextPos from, bool down);

// The matches of the rows first..last (virtual rows), with the lines they belong to
// read whole, so that a match begun above first or ending below last is found too.
std::vector<TTextMatch> MatchesOnRows(const TScreenBuffer& buffer, const TSearchPattern& pattern,
                                      const TGraphemePool* clusters, int first, int last);

// Counts every match of the scrollback and the screen and keeps where they begin. The
// scrollback is read a slice at a time (Step), new lines as they come; the screen, whose
// rows change in place, is matched again on each Screen call. Rows are numbered as lines
// ever added: the scrollback line of age a is Serial() - a, screen row r is
// Serial() + r.
class TMatchCounter {
public:
    // More positions than this are not kept (a pattern such as "." in a long scrollback):
    // the count then says that there are more.
    static constexpr std::size_t MaxMatches = 4'000'000;

    TMatchCounter(std::shared_ptr<const TSearchPattern> pattern, const TGraphemePool* clusters)
        : Pattern(std::move(pattern)), Clusters(clusters), Matcher(*Pattern, Clusters) {}

    // Reads up to budget scrollback lines not read yet; true when all are read.
    bool Step(const TScreenBuffer& buffer, int budget);
    // Matches the screen rows again (after Step returned true and every deferred line's
    // matches were added).
    void Screen(const TScreenBuffer& buffer);
    // While set, Step leaves the lines whose text must be matched, and the matches the
    // cells gave, in batch, for a TTextMatcher; their matches come back through Add.
    void DeferTo(TLineBatch* batch) { Matcher.Deferred = batch; }
    void Add(const std::vector<TTextMatch>& found, const TScreenBuffer& buffer);

    std::size_t Count() const { return Kept.size() + OnScreen.size(); }
    bool Full() const { return Capped; }
    // The 1-based number of the match that begins at first, 0 when none does.
    std::size_t NumberOf(TTextPos first) const;
    // Calls visit with the first cell of every match, in order.
    template <class TVisit> void Each(TVisit visit) const {
        for (const TTextMatch& m : Kept)
            visit(m.First);
        for (const TTextMatch& m : OnScreen)
            visit(m.First);
    }
    const TSearchPattern& Searched() const { return *Pattern; }

private:
    void Restart(const TScreenBuffer& buffer);

    std::shared_ptr<const TSearchPattern> Pattern;
    const TGraphemePool* Clusters;
    TLineMatcher Matcher;
    std::deque<TTextMatch> Kept; // in the scrollback lines read
    std::vector<TTextMatch> OnScreen;
    std::uint64_t Next = 0; // the number of the next scrollback line to read
    int Columns = -1;
    bool Capped = false;
};

} // namespace korvane
