/*
 * Converts between TColor and QColor through the channel accessors, and implements a fixed-size
 * framed box that shows one TColor as its background. SetColor stores the colour and puts it into
 * the palette's Window role, which the auto-filled background paints. A mouse release inside the
 * box emits MouseUp with the swatch itself, so one slot can serve many swatches and tell them
 * apart by Tag().
 */
#include "ui/ColorSwatch.h"

#include <QMouseEvent>

namespace korvane {

namespace {
constexpr int SwatchSide = 18; // pixels; small enough for eight in a row
}

// QColor's three-channel constructor makes the colour fully opaque; TColor carries only red, green
// and blue here.
QColor ToQColor(TColor color) {
    return QColor(RedOf(color), GreenOf(color), BlueOf(color));
}

// Alpha is dropped; each QColor channel is 0 to 255, so the casts keep the value.
TColor FromQColor(const QColor& color) {
    return MakeColor(static_cast<std::uint8_t>(color.red()),
                     static_cast<std::uint8_t>(color.green()),
                     static_cast<std::uint8_t>(color.blue()));
}

TColorSwatch::TColorSwatch(int tag, QWidget* parent) : QFrame(parent), SwatchTag(tag) {
    setFrameShape(QFrame::Box);
    setFixedSize(SwatchSide, SwatchSide);
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
    // Going through SetColor makes the stored colour and the palette agree from the start.
    SetColor(0);
}

void TColorSwatch::SetColor(TColor color) {
    SwatchColor = color;
    QPalette p = palette();
    p.setColor(QPalette::Window, ToQColor(color));
    setPalette(p);
}

void TColorSwatch::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    // The base handler runs first; a press dragged off the box and released outside emits nothing.
    if (rect().contains(event->position().toPoint())) emit MouseUp(this);
}

} // namespace korvane
