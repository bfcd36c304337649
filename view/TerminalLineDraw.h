// Line and block characters the view draws itself, so that they join from cell to cell at
// any font size: the box-drawing and block codes U+2500-U+259F, the scan lines, and the
// VT100 special graphics set mapped onto them.
#pragma once

#include <cstdint>

namespace korvane {

// The weight of a stroke from the cell's centre to one of its edges.
enum class TArm : std::uint8_t { None, Light, Heavy, Double };

struct TLineShape {
    TArm Left = TArm::None;
    TArm Right = TArm::None;
    TArm Up = TArm::None;
    TArm Down = TArm::None;
    // Height of a scan line in eighths of the cell from the top; 0 for none.
    std::uint8_t ScanEighths = 0;
    // Diagonals: 1 from the top right to the bottom left, 2 from the top left, 3 both.
    std::uint8_t Diagonals = 0;
    // A filled part of the cell in eighths (X0 < X1 for one), or quadrants: 1 upper left,
    // 2 upper right, 4 lower left, 8 lower right.
    std::uint8_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    std::uint8_t Quadrants = 0;
    // A shade of the foreground over the background in quarters (1 to 3); 0 for none.
    std::uint8_t Shade = 0;

    bool Any() const {
        return Left != TArm::None || Right != TArm::None || Up != TArm::None ||
               Down != TArm::None || ScanEighths != 0 || Diagonals != 0 || X0 < X1 ||
               Quadrants != 0 || Shade != 0;
    }
};

// The shape of a code, or an empty shape for one shown as a glyph of the font.
TLineShape LineShape(char32_t code);

// The code shown for a byte of the VT100 special graphics set (the byte itself when it
// has no special form).
char32_t LineDrawGlyph(unsigned ch);

} // namespace korvane
