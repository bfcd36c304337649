/*
 * Lays out child panels by hand in one row, left to right in the order they were added. Add
 * records each panel's preferred and minimum widths; the size hints are built from these same
 * figures, and Place recomputes every width on each resize. Place first gives the yielding panels
 * whatever the others leave over at their preferred widths, then shrinks the others evenly toward
 * their minimums.
 */
#include "pellinor/StatusPanels.h"

#include <QResizeEvent>
#include <algorithm>

namespace korvane {

TStatusPanels::TStatusPanels(QWidget* parent) : QWidget(parent) {
    // A fixed vertical policy keeps the row at the height given by sizeHint.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TStatusPanels::Add(QWidget* panel, int preferred, int minimum, bool yieldsFirst) {
    panel->setParent(this);
    // The minimum is capped at the preferred width, so a panel never asks to grow when it shrinks.
    Panels.push_back({panel, preferred, std::min(minimum, preferred), yieldsFirst});
    updateGeometry();
    Place();
}

// The row's height is the tallest child's hinted height.
int TStatusPanels::Height() const {
    int height = 0;
    for (const TPanel& panel : Panels)
        height = std::max(height, panel.Widget->sizeHint().height());
    return height;
}

// Each panel adds one Gap, the last included; panels preferring 100 and 50 give a width of 108.
QSize TStatusPanels::sizeHint() const {
    int width = 0;
    for (const TPanel& panel : Panels)
        width += panel.Preferred + Gap;
    return {width, Height()};
}

// Yielding panels can vanish entirely, so they add nothing to the minimum.
QSize TStatusPanels::minimumSizeHint() const {
    int width = 0;
    for (const TPanel& panel : Panels)
        if (!panel.YieldsFirst) width += panel.Minimum + Gap;
    return {width, Height()};
}

void TStatusPanels::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Place();
}

void TStatusPanels::Place() {
    // What the others keep at their preferred widths is left for those that yield first.
    int kept = 0;
    for (const TPanel& panel : Panels)
        if (!panel.YieldsFirst) kept += panel.Preferred + Gap;
    int spare = std::max(0, width() - kept);
    // Below that the others give up the same number of pixels each, none below its minimum.
    int overdraft = std::max(0, kept - width());
    std::vector<int> widths(Panels.size());
    std::vector<std::size_t> shrinking;
    for (std::size_t i = 0; i < Panels.size(); ++i) {
        const TPanel& panel = Panels[i];
        if (panel.YieldsFirst) {
            // Less than its minimum shows nothing useful: it goes.
            const int width = std::min(panel.Preferred, spare - Gap);
            // With 60 spare, a preferred width of 200 and a minimum of 40, the width is 56 and the
            // panel shows; with 30 spare the width would be 26, so the panel gets 0.
            widths[i] = width >= std::max(panel.Minimum, 1) ? width : 0;
            spare -= widths[i] + Gap;
        } else {
            widths[i] = panel.Preferred;
            shrinking.push_back(i);
        }
    }
    while (overdraft > 0 && !shrinking.empty()) {
        // Rounds up so the overdraft is used up in few passes: 7 over 2 panels gives 4 each, the
        // second giving only the remaining 3. Panels that reach their minimum drop out; if all do,
        // any overdraft left makes the row overflow.
        const int each = (overdraft + int(shrinking.size()) - 1) / int(shrinking.size());
        std::vector<std::size_t> still;
        for (std::size_t i : shrinking) {
            const int give = std::min({each, overdraft, widths[i] - Panels[i].Minimum});
            widths[i] -= give;
            overdraft -= give;
            if (widths[i] > Panels[i].Minimum) still.push_back(i);
        }
        shrinking.swap(still);
    }
    int x = 0;
    for (std::size_t i = 0; i < Panels.size(); ++i) {
        QWidget* widget = Panels[i].Widget;
        // A panel at width 0 is hidden and takes no gap.
        widget->setVisible(widths[i] > 0);
        widget->setGeometry(x, 0, widths[i], height());
        if (widths[i] > 0) x += widths[i] + Gap;
    }
}

} // namespace korvane
