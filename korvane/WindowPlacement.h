// Where the main window opens: a first start sized for its content, a stored
// placement kept unless no screen shows it any more.
#pragma once

#include <QList>
#include <QRect>
#include <QSize>

namespace korvane {

// wanted, centred on available and cut down to it.
QRect FirstPlacement(QSize wanted, const QRect& available);

// stored as it is while enough of it shows on one of screens (their available areas);
// else moved, and cut down where needed, onto primary.
QRect KeptOnScreen(const QRect& stored, const QList<QRect>& screens, const QRect& primary);

} // namespace korvane
