#include "terminal/PromptMarks.h"

#include "terminal/Buffer.h"

#include <algorithm>
#include <charconv>

namespace korvane {

namespace {

// Visits line `from` (of the normal screen's rows or the scrollback) and every line above
// it, newest first, with its number, whether it wraps into the next and its cells; stops
// when visit returns false.
template <class TVisit>
void WalkUp(const TScreenBuffer& b, const TScreenRows& rows, std::uint64_t from, TVisit visit) {
    const std::uint64_t serial = b.ScrollBack.Serial();
    const int count = b.ScrollBack.Count();
    int age = 1;
    if (from >= serial) {
        const auto top = static_cast<int>(std::min<std::uint64_t>(from - serial, rows.size() - 1));
        for (int y = top; y >= 0; --y) {
            const TScreenLine& line = *rows.AsIs(static_cast<std::size_t>(y));
            if (!visit(serial + static_cast<std::uint64_t>(y), line.Wrapped, line.Cells.size()))
                return;
        }
    } else {
        if (serial - from > static_cast<std::uint64_t>(count)) return;
        age = static_cast<int>(serial - from);
    }
    if (age > count) return;
    std::uint64_t number = serial - static_cast<std::uint64_t>(age) + 1;
    b.ScrollBack.Walk(age, count, [&](const TScreenLine& line) {
        return visit(--number, line.Wrapped, line.Cells.size());
    });
}

std::optional<int> ParseStatus(std::string_view field) {
    int status = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), status);
    if (error != std::errc{} || end != field.data() + field.size()) return std::nullopt;
    return status;
}

} // namespace

bool TPromptMarks::Take(std::string_view params, const TScreenBuffer& b) {
    // Marks belong to the shell's screen; a full-screen program has no prompts.
    if (b.OnAlternate() || params.empty()) return false;
    const TTextPoint here{b.ScrollBack.Serial() + static_cast<std::uint64_t>(b.CursorY), b.CursorX};
    const char part = params[0];
    if (params.size() > 1 && params[1] != ';') return false;
    if (part == 'A') {
        // A prompt above an older one: the screen was cleared or the cursor went up, and
        // what the older ones marked is gone.
        while (!List.empty() && List.back().Prompt.Line >= here.Line)
            List.pop_back();
        TPromptRecord record;
        record.Prompt = here;
        List.push_back(record);
        if (List.size() > MaxRecords) List.pop_front();
        Evict(b);
        return true;
    }
    if (List.empty()) return part == 'B';
    TPromptRecord& last = List.back();
    switch (part) {
    case 'B':
        last.Command = here;
        break;
    case 'C':
        last.Output = here;
        break;
    case 'D': {
        last.End = here;
        std::string_view rest = params.size() > 2 ? params.substr(2) : std::string_view{};
        last.Status = ParseStatus(rest.substr(0, rest.find(';')));
        break;
    }
    default:
        break;
    }
    return part == 'B';
}

void TPromptMarks::Evict(const TScreenBuffer& b) {
    const std::uint64_t front =
        b.ScrollBack.Serial() - static_cast<std::uint64_t>(b.ScrollBack.Count());
    while (!List.empty() && List.front().Prompt.Line < front)
        List.pop_front();
}

const std::deque<TPromptRecord>& TPromptMarks::Records(const TScreenBuffer& b) {
    Evict(b);
    return List;
}

const TPromptRecord* TPromptMarks::RecordAt(const TScreenBuffer& b, std::uint64_t line) {
    Evict(b);
    auto after =
        std::upper_bound(List.begin(), List.end(), line,
                         [](std::uint64_t n, const TPromptRecord& r) { return n < r.Prompt.Line; });
    return after == List.begin() ? nullptr : &*(after - 1);
}

std::vector<TPromptMarks::TAnchor> TPromptMarks::Measure(const TScreenBuffer& b,
                                                         const TScreenRows& rows,
                                                         std::uint64_t fromLine, bool dropBelow,
                                                         std::size_t cells) {
    std::vector<TAnchor> anchors;
    Evict(b);
    if (List.empty() || rows.size() == 0) return anchors;
    std::vector<TTextPoint*> points; // newest first
    for (auto record = List.rbegin(); record != List.rend(); ++record)
        for (TTextPoint* p : {&record->End, &record->Output, &record->Command, &record->Prompt})
            if (p->Set()) points.push_back(p);
    std::stable_sort(points.begin(), points.end(),
                     [](const TTextPoint* x, const TTextPoint* y) { return x->Line > y->Line; });
    std::size_t next = 0;
    for (; next < points.size() && points[next]->Line > fromLine; ++next)
        if (dropBelow) *points[next] = TTextPoint{}; // below the rows counted from: gone
    const auto width = static_cast<std::uint64_t>(std::max(b.Columns, 1));
    std::uint64_t linesUp = 0, last = 0;
    std::size_t pending = anchors.size(); // the anchors of the line being walked up
    // Cells walked, at least as many as a reflow step counts for the same rows.
    std::size_t taken = 0;
    bool first = true;
    const auto startsAt = [&](std::uint64_t start) {
        for (; pending < anchors.size(); ++pending)
            anchors[pending].Cells += (anchors[pending].Point->Line - start) * width;
    };
    WalkUp(b, rows, fromLine, [&](std::uint64_t number, bool wrapped, std::size_t size) {
        if (!first && !wrapped) { // the row below started a line
            startsAt(last);
            ++linesUp;
            if (taken >= cells) return false;
        }
        taken += std::min<std::size_t>(size, 16);
        first = false;
        last = number;
        for (; next < points.size() && points[next]->Line == number; ++next)
            anchors.push_back({points[next], linesUp,
                               static_cast<std::uint64_t>(std::max(points[next]->Column, 0))});
        return next < points.size() || pending < anchors.size();
    });
    startsAt(last);
    return anchors;
}

void TPromptMarks::Place(const TScreenBuffer& b, const TScreenRows& rows, std::uint64_t fromLine,
                         std::vector<TAnchor> anchors) {
    const auto width = static_cast<std::uint64_t>(std::max(b.Columns, 1));
    std::size_t next = 0; // anchors are in order of LinesUp
    std::uint64_t linesUp = 0, bottom = 0, last = 0;
    bool first = true;
    const auto lineDone = [&](std::uint64_t start) {
        const std::uint64_t height = bottom - start + 1;
        for (; next < anchors.size() && anchors[next].LinesUp == linesUp; ++next) {
            const TAnchor& a = anchors[next];
            std::uint64_t row = a.Cells / width, column = a.Cells % width;
            if (row >= height) { // cut at the line's end
                row = height - 1;
                column = width;
            }
            *a.Point = {start + row, static_cast<std::int32_t>(column)};
        }
    };
    if (!anchors.empty() && rows.size() != 0)
        WalkUp(b, rows, fromLine, [&](std::uint64_t number, bool wrapped, std::size_t) {
            if (first) {
                bottom = number;
            } else if (!wrapped) {
                lineDone(last);
                ++linesUp;
                bottom = number;
            }
            first = false;
            last = number;
            return next < anchors.size();
        });
    if (!first) lineDone(last);
    for (; next < anchors.size(); ++next)
        *anchors[next].Point = TTextPoint{};
    // A prompt whose line went loses its record; the parts of a kept one are kept as placed.
    std::erase_if(List, [](const TPromptRecord& r) { return !r.Prompt.Set(); });
}

void TPromptMarks::Settle(const TScreenBuffer& b, const TScreenRows& rows, std::uint64_t from,
                          std::uint64_t front, std::vector<TAnchor> anchors) {
    // The scrollback cut again the lines [cut, waiting end) (old numbers: [cut, ...)); the
    // older ones moved by as many rows as it gained or lost, the newer ones stayed. (No
    // eviction here: the anchors point into the records.)
    const std::uint64_t nowFront =
        b.ScrollBack.Serial() - static_cast<std::uint64_t>(b.ScrollBack.Count());
    const std::uint64_t shift = nowFront - front; // modulo 2^64: they may move down
    const std::uint64_t cut =
        nowFront + static_cast<std::uint64_t>(b.ScrollBack.WaitingLines()) - shift;
    std::erase_if(anchors, [&](const TAnchor& a) { return a.Point->Line < cut; });
    for (TPromptRecord& r : List)
        for (TTextPoint* p : {&r.Prompt, &r.Command, &r.Output, &r.End})
            if (p->Set() && p->Line < cut) p->Line += shift;
    Place(b, rows, from, std::move(anchors));
}

} // namespace korvane
