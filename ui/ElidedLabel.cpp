#include "ui/ElidedLabel.h"

#include <QResizeEvent>

namespace korvane {

TElidedLabel::TElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), Mode(mode) {
    // Shorter texts than the whole one are drawn on purpose; the layout may shrink it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void TElidedLabel::SetWholeText(const QString& text) {
    Whole = text;
    Elide();
    updateGeometry();
}

int TElidedLabel::WholeWidth() const {
    const QMargins margins = contentsMargins();
    return fontMetrics().horizontalAdvance(Whole) + margins.left() + margins.right() + 2 * margin();
}

QSize TElidedLabel::sizeHint() const {
    return {WholeWidth(), QLabel::sizeHint().height()};
}

QSize TElidedLabel::minimumSizeHint() const {
    // An ellipsis at least; minimumWidth() raises it where the owner wants more kept.
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(QChar(0x2026)) + margins.left() + margins.right() +
                2 * margin(),
            QLabel::minimumSizeHint().height()};
}

void TElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Elide();
}

void TElidedLabel::Elide() {
    const QString shown =
        fontMetrics().elidedText(Whole, Mode, contentsRect().width() - 2 * margin());
    if (shown != text()) setText(shown);
    setToolTip(shown == Whole ? QString() : Whole);
}

} // namespace korvane
