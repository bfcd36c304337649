// Pellinor's status bar panels side by side. As the window narrows the connection text
// gives way first; then the progress caption and the progress bar shrink together, down
// to their minimum widths, the caption shortened with its whole text as tooltip (see
// TElidedLabel).
#pragma once

#include <QWidget>
#include <vector>

namespace korvane {

class TStatusPanels : public QWidget {
public:
    explicit TStatusPanels(QWidget* parent = nullptr);

    // Panels are placed left to right in the order added. Those that yield first lose
    // all their width before the others shrink, and go below their minimum.
    void Add(QWidget* panel, int preferred, int minimum, bool yieldsFirst);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct TPanel {
        QWidget* Widget;
        int Preferred;
        int Minimum;
        bool YieldsFirst;
    };
    static constexpr int Gap = 4; // between panels
    void Place();
    int Height() const;

    std::vector<TPanel> Panels;
};

} // namespace korvane
