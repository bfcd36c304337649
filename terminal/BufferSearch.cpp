/*
 * Finds text matches over the screen and the scrollback, treating rows that go on into the next as
 * one line, and counts all matches across the scrollback a step at a time. Rows are numbered as
 * virtual rows (screen 0 and up, scrollback negative) for finding, but by scrollback serial for
 * counting, so counted matches keep their numbers while lines scroll. TLineMatcher receives rows
 * in order and reports matches through a sink whose false return stops the walk. TMatchCounter
 * needs Restart or Step first; Screen and NumberOf use what Step has kept.
 */
#include "terminal/BufferSearch.h"

#include "terminal/Buffer.h"

#include <algorithm>

namespace korvane {

namespace {

constexpr int MaxJoined = TLineMatcher::MaxJoinedRows;
// How far a line is followed up or down from a row: as far as a match may span.
constexpr int Reach = TLineMatcher::CarriedRows;

// The first row of the line that row belongs to.
int LineStart(const TScreenBuffer& b, int row) {
    const int oldest = -b.ScrollBackCount();
    // Walks up at most Reach - 1 rows and never past the oldest scrollback row, so a very long
    // line is only followed as far as a match can span.
    for (int n = 1; n < Reach && row - 1 >= oldest && GoesOn(b.GetLine(row - 1)); ++n)
        --row;
    return row;
}

// The last row of the line that row belongs to.
int LineEnd(const TScreenBuffer& b, int row) {
    // Unlike LineStart, it tests the row itself: a row that goes on pulls in the row below; it
    // stops at the screen's last row.
    for (int n = 1; n < Reach && row + 1 < b.Rows && GoesOn(b.GetLine(row)); ++n)
        ++row;
    return row;
}

std::optional<TTextMatch> FindDown(const TScreenBuffer& b, const TSearchPattern& p,
                                   const TGraphemePool* clusters, TTextPos from) {
    std::optional<TTextMatch> found;
    TLineMatcher matcher(p, clusters, true);
    const TLineMatcher::TSink sink = [&](const TTextMatch& m) {
        // Matches that begin before the start position only come from the earlier rows fed to
        // complete the line; the first one at or after it ends the search.
        if (m.First < from) return true;
        found = m;
        return false;
    };
    int row = LineStart(b, static_cast<int>(from.Row));
    const auto feed = [&](const TScreenLine& line) {
        const bool goOn = matcher.Row(line, row, sink);
        ++row;
        return goOn;
    };
    // Scrollback rows are walked from age -row down to the newest (age 1), leaving row at 0 for
    // the screen rows that follow.
    if (row < 0) b.ScrollBack.Walk(-row, 1, feed);
    while (!found && row < b.Rows)
        feed(b.GetLine(row));
    if (!found) matcher.End(sink);
    return found;
}

// Lines are gathered upwards: a row belongs to the line of the row below when it goes on.
std::optional<TTextMatch> FindUp(const TScreenBuffer& b, const TSearchPattern& p,
                                 const TGraphemePool* clusters, TTextPos from) {
    std::optional<TTextMatch> best;
    std::vector<TScreenLine> group; // the first held rows, bottom row first; copies reused
    std::size_t held = 0;
    int top = LineEnd(b, static_cast<int>(from.Row)) + 1;
    TLineMatcher matcher(p, clusters, true);
    const TLineMatcher::TSink sink = [&](const TTextMatch& m) {
        // Keeps the match ending latest but not past the start; among those ending at the same
        // place, the one beginning earliest.
        if (m.Last <= from &&
            (!best || m.Last > best->Last || (m.Last == best->Last && m.First < best->First)))
            best = m;
        return true;
    };
    // Matches the group; then drops its bottom rows.
    const auto flush = [&](std::size_t drop) {
        matcher.Reset();
        // The group is held bottom first, so it is fed backwards; group[held - 1] is the topmost
        // row, numbered top.
        for (std::size_t i = held; i-- > 0;)
            matcher.Row(group[i], top + static_cast<int>(held - 1 - i), sink);
        matcher.End(sink);
        // The rows kept are the upper ones, so the next piece overlaps this one by Reach rows when
        // a long line is cut.
        std::rotate(group.begin(), group.begin() + static_cast<std::ptrdiff_t>(drop),
                    group.begin() + static_cast<std::ptrdiff_t>(held));
        held -= drop;
        // Groups are taken upwards, so the first group holding any match holds the nearest one and
        // the walk can stop.
        return !best;
    };
    const auto visit = [&](const TScreenLine& line) {
        // A line too long to hold whole is read in overlapping pieces.
        if (held > 0 && !GoesOn(line)) {
            // The row above does not go on into the group, so the group is a whole line and is
            // matched now.
            if (!flush(held)) return false;
        } else if (held >= static_cast<std::size_t>(MaxJoined)) {
            if (!flush(held - Reach)) return false;
        }
        if (held == group.size()) group.emplace_back(0);
        group[held++].Cells.assign(line.Cells.begin(), line.Cells.end());
        --top;
        return true;
    };
    while (top - 1 >= 0)
        if (!visit(b.GetLine(top - 1))) return best;
    // top is 0 or below here; age 1 - top is the row just above the group's top.
    if (top - 1 >= -b.ScrollBackCount()) b.ScrollBack.Walk(1 - top, b.ScrollBackCount(), visit);
    if (!best && held > 0) flush(held);
    return best;
}

} // namespace

std::optional<TTextMatch> FindFrom(const TScreenBuffer& b, const TSearchPattern& p,
                                   const TGraphemePool* clusters, TTextPos from, bool down) {
    if (b.Columns <= 0 || b.Rows <= 0) return std::nullopt;
    return down ? FindDown(b, p, clusters, from) : FindUp(b, p, clusters, from);
}

std::vector<TTextMatch> MatchesOnRows(const TScreenBuffer& b, const TSearchPattern& p,
                                      const TGraphemePool* clusters, int first, int last) {
    std::vector<TTextMatch> found;
    first = std::max(first, -b.ScrollBackCount());
    last = std::min(last, b.Rows - 1);
    if (first > last) return found;
    TLineMatcher matcher(p, clusters);
    const TLineMatcher::TSink sink = [&](const TTextMatch& m) {
        // Matches reaching into the rows asked for are kept, though the rows matched were widened
        // to whole lines.
        if (m.Last.Row >= first && m.First.Row <= last) found.push_back(m);
        return true;
    };
    const int end = LineEnd(b, last);
    for (int row = LineStart(b, first); row <= end; ++row)
        matcher.Row(b.GetLine(row), row, sink);
    matcher.End(sink);
    return found;
}

void TMatchCounter::Restart(const TScreenBuffer& b) {
    Kept.clear();
    OnScreen.clear();
    Matcher.Reset();
    // Next is the serial of the oldest line the scrollback still holds.
    Next = b.ScrollBack.Serial() - static_cast<std::uint64_t>(b.ScrollBackCount());
    Columns = b.Columns;
    Capped = false;
}

bool TMatchCounter::Step(const TScreenBuffer& b, int budget) {
    const std::uint64_t added = b.ScrollBack.Serial();
    // Another width, or a scrollback begun anew: what was counted names other lines.
    if (b.Columns != Columns || Next > added) Restart(b);
    const std::uint64_t front = added - static_cast<std::uint64_t>(b.ScrollBackCount());
    // Lines that left the scrollback take their matches with them.
    while (!Kept.empty() && Kept.front().First.Row < static_cast<std::int64_t>(front))
        Kept.pop_front();
    // Lines never counted have already left; counting goes on from the oldest still held, with no
    // carried rows.
    if (Next < front) {
        Next = front;
        Matcher.Reset();
    }
    if (Capped || Next >= added) return true;
    // from is the age of line Next. Example: Serial 100, Next 90, budget 4: from 10, to 7, so ages
    // 10 to 7 (serials 90 to 93) are matched.
    const int from = static_cast<int>(added - Next);
    const int to = std::max(1, from - std::max(budget, 1) + 1);
    const TLineMatcher::TSink sink = [this](const TTextMatch& m) {
        if (Kept.size() >= MaxMatches) {
            Capped = true;
            return false;
        }
        Kept.push_back(m);
        return true;
    };
    b.ScrollBack.Walk(from, to, [&](const TScreenLine& line) {
        Matcher.Row(line, static_cast<std::int64_t>(Next), sink);
        ++Next;
        return !Capped;
    });
    return Capped || Next >= added;
}

void TMatchCounter::Screen(const TScreenBuffer& b) {
    OnScreen.clear();
    const auto added = static_cast<std::int64_t>(b.ScrollBack.Serial());
    // Screen matches are counted only once the whole scrollback has been counted at the current
    // width.
    if (Capped || Next != static_cast<std::uint64_t>(added) || b.Columns != Columns) return;
    // The scrollback's last line may go on into the screen: a copy of the matcher keeps
    // its rows.
    TLineMatcher matcher = Matcher;
    matcher.Deferred = nullptr;
    const TLineMatcher::TSink sink = [this](const TTextMatch& m) {
        OnScreen.push_back(m);
        return Kept.size() + OnScreen.size() < MaxMatches;
    };
    for (int row = 0; row < b.Rows; ++row)
        if (!matcher.Row(b.GetLine(row), added + row, sink)) return;
    matcher.End(sink);
}

void TMatchCounter::Add(const std::vector<TTextMatch>& found, const TScreenBuffer& b) {
    const std::uint64_t front =
        b.ScrollBack.Serial() - static_cast<std::uint64_t>(b.ScrollBackCount());
    for (const TTextMatch& m : found) {
        // The line the match begins on left the scrollback while the matches were found.
        if (m.First.Row < static_cast<std::int64_t>(front)) continue; // gone meanwhile
        if (Kept.size() >= MaxMatches) {
            Capped = true;
            return;
        }
        Kept.push_back(m);
    }
}

std::size_t TMatchCounter::NumberOf(TTextPos first) const {
    const auto before = [](const TTextMatch& m, const TTextPos& p) { return m.First < p; };
    // Both lists are searched by their first positions, which relies on them being in order; the
    // result counts from 1 across Kept then OnScreen, and 0 means no match begins there.
    const auto kept = std::lower_bound(Kept.begin(), Kept.end(), first, before);
    if (kept != Kept.end() && kept->First == first)
        return static_cast<std::size_t>(kept - Kept.begin()) + 1;
    const auto screen = std::lower_bound(OnScreen.begin(), OnScreen.end(), first, before);
    if (screen != OnScreen.end() && screen->First == first)
        return Kept.size() + static_cast<std::size_t>(screen - OnScreen.begin()) + 1;
    return 0;
}

} // namespace korvane
