// A one-line label that shows as much of its text as its width allows: the rest gives
// way to an ellipsis, and the whole text becomes the tooltip. For status bar panels that
// must yield in a narrow window without cutting a text off unseen.
#pragma once

#include <QLabel>

namespace korvane {

class TElidedLabel : public QLabel {
public:
    // mode: which end (or the middle) of the text gives way.
    explicit TElidedLabel(Qt::TextElideMode mode = Qt::ElideRight, QWidget* parent = nullptr);

    void SetWholeText(const QString& text);
    const QString& WholeText() const { return Whole; }
    // The width the whole text needs; the label may get less.
    int WholeWidth() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Elide();

    Qt::TextElideMode Mode;
    QString Whole;
};

} // namespace korvane
