#include "view/SearchMarks.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

namespace korvane {

TSearchMarks::TSearchMarks(QScrollBar* bar) : QWidget(bar), Bar(bar) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(bar->rect());
    bar->installEventFilter(this);
    show();
}

void TSearchMarks::SetRows(std::vector<int> rows, int first, int last) {
    Rows = std::move(rows);
    First = first;
    Last = last;
    update();
}

bool TSearchMarks::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Bar && event->type() == QEvent::Resize) setGeometry(Bar->rect());
    return false;
}

// Where the slider travels: the rows of the whole range map onto it.
QRect TSearchMarks::Groove() const {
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

std::vector<int> TSearchMarks::TickPositions() const {
    std::vector<int> ticks;
    const QRect groove = Groove();
    const double span = Last - First + 1;
    if (Rows.empty() || span <= 0 || groove.height() <= 0) return ticks;
    for (const int row : Rows) {
        if (row < First || row > Last) continue;
        const int y = groove.top() + static_cast<int>((row - First) / span * groove.height());
        if (ticks.empty() || ticks.back() != y) ticks.push_back(y);
    }
    return ticks;
}

void TSearchMarks::paintEvent(QPaintEvent*) {
    const std::vector<int> ticks = TickPositions();
    if (ticks.empty()) return;
    QPainter painter(this);
    const QColor colour(255, 140, 0);
    // In the right half of the bar, so that the slider stays visible beside them.
    const int x = width() / 2;
    for (const int y : ticks)
        painter.fillRect(x, y, width() - x, 2, colour);
}

} // namespace korvane
