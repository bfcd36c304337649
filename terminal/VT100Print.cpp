// Printing: a run of text into cells at the cursor, wrapping at the right margin.
#include "terminal/VT100Dispatch.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

namespace korvane {

void TVT100Dispatch::Print(std::string_view run) {
    if (!PlainPrint) return PrintSlow(run); // character sets, insert mode, autowrap off
    TScreenBuffer& b = Screen;
    const auto* p = reinterpret_cast<const unsigned char*>(run.data());
    const std::size_t n = run.size();
    const TScreenCell pen{0, b.CurFg, b.CurBg, b.CurAttr};
    std::size_t done = 0;
    while (done < n) {
        if (b.CursorX >= b.Columns) { // wrap pending
            b.CursorX = 0;
            LineFeed();
            AtPrompt = false;
            Note("\r\n");
        }
        TScreenCell* cell = &b.Lines[static_cast<std::size_t>(b.CursorY)]->Cells[0] + b.CursorX;
        const std::size_t start = done;
        const std::size_t end =
            start +
            std::min<std::size_t>(static_cast<std::size_t>(b.Columns - b.CursorX), n - done);
        if constexpr (std::endian::native == std::endian::little &&
                      offsetof(TScreenCell, Ch) == 0) {
            // Ch is the low word: one store per character.
            const std::uint64_t penBits = CellBits(pen);
            for (; done < end; ++done) {
                const std::uint64_t bits = penBits | p[done];
                std::memcpy(static_cast<void*>(cell++), &bits, sizeof bits);
            }
        } else {
            for (; done < end; ++done) {
                *cell = pen;
                (cell++)->Ch = p[done];
            }
        }
        b.CursorX += static_cast<std::int32_t>(done - start);
        Note(run.substr(start, done - start));
        MarkWritten(b.CursorY);
    }
}

} // namespace korvane
