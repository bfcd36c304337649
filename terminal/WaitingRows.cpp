#include "terminal/WaitingRows.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace korvane {

void TWaitingRows::TSet::Clear() {
    Rows.clear();
    Runs.clear();
    Starts.assign(1, 0);
    Text.clear();
}

void TWaitingRows::Write(TScreenLine& line) {
    const std::size_t k = line.Waiting - 1u;
    line.Waiting = 0;
    TScreenCell* cells = line.Cells.data();
    std::size_t x = 0;
    for (std::uint32_t r = Current.Starts[k]; r < Current.Starts[k + 1]; ++r) {
        const TTextRun& run = Current.Runs[r];
        if (x + run.Cells > line.Cells.size()) break; // rows wait only at the screen's width
        LineCodec::PutText(cells + x, run);
        x += run.Cells;
    }
    const std::size_t stale = std::min<std::size_t>(Current.Rows[k].Stale, line.Cells.size());
    if (stale > x) FillCells(cells + x, stale - x, {});
}

void TWaitingRows::WriteWaiting() {
    for (std::size_t k = 0; k < Current.Rows.size(); ++k) {
        if (Current.Rows[k].Line->Waiting == k + 1) Write(*Current.Rows[k].Line);
    }
}

void TWaitingRows::WriteAll() {
    WriteWaiting();
    Current.Clear();
}

void TWaitingRows::Begin() {
    Next.Clear();
    CarriedRuns = 0;
}

void TWaitingRows::Carry(TScreenLine& line) {
    if (line.Waiting == 0) return;
    const std::size_t k = line.Waiting - 1u;
    Add(line, Current.Runs.data() + Current.Starts[k], Current.Starts[k + 1] - Current.Starts[k],
        Current.Rows[k].Stale);
    CarriedRuns = Next.Runs.size();
}

void TWaitingRows::Add(TScreenLine& line, const TTextRun* runs, std::size_t count,
                       std::size_t stale) {
    line.Waiting = 0; // what it waited with before is no longer wanted
    if (BlankLine.Cells.size() != line.Cells.size()) BlankLine.Cells.assign(line.Cells.size(), {});
    // The runs point where they came from until End copies their text.
    for (std::size_t r = 0; r < count; ++r) {
        if (runs[r].Length != 0) Next.Runs.push_back(runs[r]);
    }
    Next.Rows.push_back({&line, static_cast<std::uint32_t>(stale)});
    Next.Starts.push_back(static_cast<std::uint32_t>(Next.Runs.size()));
}

void TWaitingRows::End() {
    // A line that was neither carried nor added gets its cells now, while its runs last.
    WriteWaiting();
    // The runs' text lies in two places: the carried runs' in this set's text, the new
    // runs' in one read. Each span is copied whole, with what lies between the runs.
    const auto span = [this](std::size_t first, std::size_t last) {
        if (first == last) return std::pair<const unsigned char*, std::size_t>{nullptr, 0};
        const unsigned char* from = Next.Runs[first].Text;
        const unsigned char* to = from;
        for (std::size_t r = first; r < last; ++r) {
            from = std::min(from, Next.Runs[r].Text);
            to = std::max(to, Next.Runs[r].Text + Next.Runs[r].Length);
        }
        return std::pair{from, static_cast<std::size_t>(to - from)};
    };
    const auto [keptFrom, keptBytes] = span(0, CarriedRuns);
    const auto [readFrom, readBytes] = span(CarriedRuns, Next.Runs.size());
    Next.Text.resize(keptBytes + readBytes);
    unsigned char* const text = Next.Text.data();
    if (keptBytes != 0) std::memcpy(text, keptFrom, keptBytes);
    if (readBytes != 0) std::memcpy(text + keptBytes, readFrom, readBytes);
    for (std::size_t r = 0; r < CarriedRuns; ++r)
        Next.Runs[r].Text = text + (Next.Runs[r].Text - keptFrom);
    for (std::size_t r = CarriedRuns; r < Next.Runs.size(); ++r)
        Next.Runs[r].Text = text + keptBytes + (Next.Runs[r].Text - readFrom);
    for (std::size_t k = 0; k < Next.Rows.size(); ++k)
        Next.Rows[k].Line->Waiting = static_cast<std::uint32_t>(k + 1);
    std::swap(Current, Next);
}

} // namespace korvane
