#include "korvane/WindowPlacement.h"

#include <algorithm>

namespace korvane {
namespace {

// A window shows when this much of its top (where the title bar is) lies on a screen.
constexpr int MinShownWidth = 100;
constexpr int MinShownHeight = 30;

} // namespace

QRect FirstPlacement(QSize wanted, const QRect& available) {
    const QSize size = wanted.boundedTo(available.size());
    QRect r(QPoint(0, 0), size);
    r.moveCenter(available.center());
    return r;
}

QRect KeptOnScreen(const QRect& stored, const QList<QRect>& screens, const QRect& primary) {
    const QRect top(stored.topLeft(), QSize(stored.width(), MinShownHeight));
    for (const QRect& screen : screens) {
        const QRect shown = screen.intersected(top);
        if (shown.width() >= std::min(MinShownWidth, stored.width()) &&
            shown.height() >= std::min(MinShownHeight, stored.height()))
            return stored;
    }
    return FirstPlacement(stored.size(), primary);
}

} // namespace korvane
