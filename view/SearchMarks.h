// Ticks over the scroll bar where the matches of a search, or the shell's prompts, lie in
// the scrollback and the screen; the bar underneath keeps its mouse.
#pragma once

#include <QColor>
#include <QWidget>
#include <vector>

class QScrollBar;

namespace korvane {

class TSearchMarks : public QWidget {
    Q_OBJECT
public:
    // Two sets of ticks share a bar: each keeps to its half.
    enum class TSide { Left, Right };
    explicit TSearchMarks(QScrollBar* bar, TSide side = TSide::Right,
                          QColor colour = QColor(255, 140, 0));

    // rows: the virtual rows that hold a match, ascending; first..last: the rows the bar
    // stands for. No rows: nothing is drawn. colours: one per row, else all in the one
    // given at construction.
    void SetRows(std::vector<int> rows, int first, int last, std::vector<QColor> colours = {});
    // The tick positions within the widget, for tests: one per pixel row that has any.
    std::vector<int> TickPositions() const;
    // One per pixel row that has any: where, and the colour of its first row there.
    std::vector<std::pair<int, QColor>> Ticks() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRect Groove() const;
    QScrollBar* Bar;
    TSide Side;
    QColor Colour;
    std::vector<int> Rows;
    std::vector<QColor> Colours;
    int First = 0, Last = 0;
};

} // namespace korvane
