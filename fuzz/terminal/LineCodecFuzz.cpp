// Arbitrary cells must read back exactly from the scrollback's compact form.
#include "terminal/LineCodec.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace korvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Seven bytes per cell; the spare byte stays 0 as everywhere else.
    std::vector<TScreenCell> cells(size / 7);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::uint8_t* at = data + 7 * i;
        std::memcpy(&cells[i].Ch, at, 4);
        cells[i].Fg = at[4];
        cells[i].Bg = at[5];
        cells[i].Attr = at[6];
    }
    std::vector<unsigned char> bytes(LineCodec::Bound(cells.size()));
    const TEncodedLine line = LineCodec::Encode(cells.data(), cells.size(), bytes.data());
    if (line.Bytes > bytes.size()) std::abort();
    std::vector<TScreenCell> back(cells.size());
    LineCodec::Decode(bytes.data(), line, back.data(), back.size());
    if (back != cells) std::abort();
    return 0;
}
