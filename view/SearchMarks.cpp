/*
 * Overlays ticks on a scroll bar as a child widget of the same size: mouse events pass through to
 * the bar, the event filter follows its resizes, SetRows stores rows and range and repaints, and
 * Ticks maps rows into the style's groove, which paintEvent fills as 2-pixel bars in one half.
 */
#include "view/SearchMarks.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

namespace korvane {

TSearchMarks::TSearchMarks(QScrollBar* bar, TSide side, QColor colour)
    : QWidget(bar), Bar(bar), Side(side), Colour(colour) {
    // Transparent to the mouse and without a background of its own, so the bar shows through and
    // keeps its clicks and drags.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(bar->rect());
    bar->installEventFilter(this);
    show();
}

void TSearchMarks::SetRows(std::vector<int> rows, int first, int last,
                           std::vector<QColor> colours) {
    Rows = std::move(rows);
    Colours = std::move(colours);
    First = first;
    Last = last;
    update();
}

bool TSearchMarks::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Bar && event->type() == QEvent::Resize) setGeometry(Bar->rect());
    // Returning false lets the bar handle its own resize too.
    return false;
}

// Where the slider travels: the rows of the whole range map onto it.
QRect TSearchMarks::Groove() const {
    // The option mirrors the bar's state so that the style reports the groove the bar draws; an
    // invalid groove falls back to the whole widget, which shares the bar's coordinates.
    QStyleOptionSlider option;
    option.initFrom(Bar);
    option.orientation = Bar->orientation();
    option.minimum = Bar->minimum();
    option.maximum = Bar->maximum();
    option.sliderPosition = Bar->sliderPosition();
    option.sliderValue = Bar->value();
    option.pageStep = Bar->pageStep();
    option.singleStep = Bar->singleStep();
    const QRect groove = Bar->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                      QStyle::SC_ScrollBarGroove, Bar);
    return groove.isValid() ? groove : rect();
}

std::vector<std::pair<int, QColor>> TSearchMarks::Ticks() const {
    std::vector<std::pair<int, QColor>> ticks;
    const QRect groove = Groove();
    const double span = Last - First + 1;
    if (Rows.empty() || span <= 0 || groove.height() <= 0) return ticks;
    for (std::size_t i = 0; i < Rows.size(); ++i) {
        const int row = Rows[i];
        if (row < First || row > Last) continue;
        // Example: First 0, Last 99, groove top 16 and height 200 put row 50 at 16 + 50 / 100 *
        // 200 = 116.
        const int y = groove.top() + static_cast<int>((row - First) / span * groove.height());
        // Rows on the same pixel row give one tick in the first one's colour; only neighbours
        // merge, which ascending rows make them.
        if (ticks.empty() || ticks.back().first != y)
            ticks.emplace_back(y, i < Colours.size() ? Colours[i] : Colour);
    }
    return ticks;
}

std::vector<int> TSearchMarks::TickPositions() const {
    std::vector<int> positions;
    for (const auto& tick : Ticks())
        positions.push_back(tick.first);
    return positions;
}

void TSearchMarks::paintEvent(QPaintEvent*) {
    const auto ticks = Ticks();
    if (ticks.empty()) return;
    QPainter painter(this);
    // Each set in its half of the bar, so that the slider stays visible beside them.
    const int half = width() / 2;
    const int x = Side == TSide::Right ? half : 0;
    // With width 15 the left half is 7 pixels from x 0 and the right one 8 pixels from x 7.
    const int w = Side == TSide::Right ? width() - half : half;
    for (const auto& [y, colour] : ticks)
        painter.fillRect(x, y, w, 2, colour);
}

} // namespace korvane
