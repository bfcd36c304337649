// Arbitrary cells must read back exactly from the scrollback's compact form, also into a
// style table that holds other ids.
#include "terminal/LineCodec.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace korvane;

namespace {

// One byte picks a colour: the default, one of the 256, or an RGB from the next bytes.
TColor ColorFrom(const std::uint8_t* at) {
    switch (at[0] % 4) {
    case 0:
        return DefaultColor;
    case 1:
        return IndexColor(at[1]);
    default:
        return RgbColor(at[1], at[2], at[3]);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t cellBytes = 16;
    TStyleTable written, read;
    read.Intern({RgbColor(1, 2, 3)}); // other ids than the written table's
    std::vector<TScreenCell> cells(size / cellBytes);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::uint8_t* at = data + cellBytes * i;
        std::memcpy(&cells[i].Ch, at, 4);
        TStyle style;
        style.Fg = ColorFrom(at + 4);
        style.Bg = ColorFrom(at + 8);
        style.Attr = static_cast<TAttr>((at[12] | at[13] << 8) & attrAll);
        style.Link = at[14] % 4 == 0 ? at[15] : 0;
        cells[i].Style = written.Intern(style);
    }
    std::vector<unsigned char> bytes(LineCodec::Bound(cells.size()));
    TRunStyles numbers;
    const TEncodedLine line =
        LineCodec::Encode(cells.data(), cells.size(), bytes.data(), written, numbers);
    if (line.Bytes > bytes.size()) std::abort();
    std::vector<TScreenCell> back(cells.size());
    LineCodec::Decode(bytes.data(), line, back.data(), back.size(), read, numbers.Packs);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (back[i].Ch != cells[i].Ch || back[i].Spare != 0) std::abort();
        if (!(read[back[i].Style] == written[cells[i].Style])) std::abort();
    }
    return 0;
}
