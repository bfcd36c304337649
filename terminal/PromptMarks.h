// Where the shell's prompts, commands and their output lie (OSC 133 ; A/B/C/D), by the
// numbers of the lines that hold them, so that they go with their lines when those scroll,
// are packed, cut again at another width, or leave the scrollback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

namespace korvane {

class TScreenBuffer;
class TScreenRows;

// A place in the text: a line number (see TScrollBackBuffer::Serial; a virtual row is
// Line - Serial()) and a cell, which may equal the width when a wrap was pending.
struct TTextPoint {
    std::uint64_t Line = 0; // 0: not reported
    std::int32_t Column = 0;
    bool Set() const { return Line != 0; }
    friend bool operator==(const TTextPoint&, const TTextPoint&) = default;
};

// One prompt and what the shell reported after it, until the next prompt.
struct TPromptRecord {
    TTextPoint Prompt;         // A: the prompt starts
    TTextPoint Command;        // B: the user's command starts
    TTextPoint Output;         // C: the command runs; its output starts
    TTextPoint End;            // D: the command ended; its output ends
    std::optional<int> Status; // from "D;status"
};

class TPromptMarks {
public:
    // A prompt a second is half a day; older ones leave first.
    static constexpr std::size_t MaxRecords = 50000;

    // The OSC 133 string after "133;", with the normal screen's cursor where it applies.
    // Unknown letters and extra options (";k=v") are ignored. True for a prompt's marks (A,
    // B) on the normal screen.
    bool Take(std::string_view params, const TScreenBuffer& b);
    // The prompts still in the scrollback or on the screen, oldest first.
    const std::deque<TPromptRecord>& Records(const TScreenBuffer& b);
    // The record whose prompt is the last one at or above line; none above it: nullptr.
    const TPromptRecord* RecordAt(const TScreenBuffer& b, std::uint64_t line);
    void Clear() { List.clear(); }

    // Around a change that cuts lines again (a resize, a step of the scrollback's reflow):
    // Measure notes where each mark lies, counted in whole lines up from line `from` (by
    // number), as far as `cells` cells (16 a row at most) or the last mark, and Settle puts
    // those back, counting from `from` as it is after the change (front: the oldest line's
    // number before it). Marks above the lines cut again move with their lines; marks below
    // `from` go when dropBelow.
    struct TAnchor {
        TTextPoint* Point;
        std::uint64_t LinesUp;
        std::uint64_t Cells; // from its line's start
    };
    std::vector<TAnchor> Measure(const TScreenBuffer& b, const TScreenRows& rows,
                                 std::uint64_t from, bool dropBelow, std::size_t cells);
    void Settle(const TScreenBuffer& b, const TScreenRows& rows, std::uint64_t from,
                std::uint64_t front, std::vector<TAnchor> anchors);

private:
    void Place(const TScreenBuffer& b, const TScreenRows& rows, std::uint64_t from,
               std::vector<TAnchor> anchors);
    void Evict(const TScreenBuffer& b);
    std::deque<TPromptRecord> List;
};

} // namespace korvane
