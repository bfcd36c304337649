// Ticks over the scroll bar where the matches of a search lie in the scrollback and the
// screen; the bar underneath keeps its mouse.
#pragma once

#include <QWidget>
#include <vector>

class QScrollBar;

namespace korvane {

class TSearchMarks : public QWidget {
    Q_OBJECT
public:
    explicit TSearchMarks(QScrollBar* bar);

    // rows: the virtual rows that hold a match, ascending; first..last: the rows the bar
    // stands for. No rows: nothing is drawn.
    void SetRows(std::vector<int> rows, int first, int last);
    // The tick positions within the widget, for tests: one per pixel row that has any.
    std::vector<int> TickPositions() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRect Groove() const;
    QScrollBar* Bar;
    std::vector<int> Rows;
    int First = 0, Last = 0;
};

} // namespace korvane
