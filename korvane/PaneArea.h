// One tab's page: its panels in panes as the pane layout places them, with splitters
// between them, a mark on the focused pane and on every pane that receives broadcast
// input. The panels stay the main window's; this only places and marks them.
#pragma once

#include "korvane/PaneLayout.h"
#include "korvane/RestoreState.h"

#include <QFrame>
#include <QPointer>
#include <map>
#include <vector>

class QLabel;
class QToolButton;

namespace korvane {

class TPC;

// The frame around one panel: a border and, while the panel receives broadcast input,
// a label saying so with a button to leave.
class TPaneFrame : public QFrame {
    Q_OBJECT
public:
    TPaneFrame(TPC* panel, QWidget* parent);
    TPC* Panel() const { return Held; }
    // Focused: the pane the keys go to, among several; Broadcast: it receives them.
    void SetMarks(bool focused, bool broadcast);
    bool Focused() const { return FocusMark; }
    bool Broadcast() const { return BroadcastMark; }
    QLabel* BroadcastLabel = nullptr;
    QToolButton* LeaveButton = nullptr;

signals:
    void LeaveClicked(TPC* panel);
    // The pane changed size: its panel's terminal should follow.
    void Resized(TPC* panel);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<TPC> Held;
    QWidget* Header = nullptr;
    bool FocusMark = false;
    bool BroadcastMark = false;
};

class TPaneArea : public QWidget {
    Q_OBJECT
public:
    // Each panel is known by its Index; first is shown alone.
    TPaneArea(TPC* first, QWidget* parent);

    // Puts panel beside the focused pane and focuses it.
    bool Split(TPaneSplit split, TPC* panel);
    // Takes panel out (it is not destroyed); false when it was not here.
    bool Remove(const TPC* panel);
    bool Focus(const TPC* panel);
    bool MoveFocus(TPaneDirection direction);
    void ToggleZoom();
    void Balance();
    // The focused pane's edge on that side moves by a tenth of its split.
    bool Resize(TPaneDirection direction);

    TPC* Focused() const;
    std::vector<TPC*> Panels() const; // in reading order
    bool Holds(const TPC* panel) const;
    // The panel a widget inside this area belongs to, if any.
    TPC* PanelOf(const QWidget* widget) const;
    TPaneFrame* FrameOf(const TPC* panel) const;
    const TPaneLayout& Layout() const { return Model; }
    // Which panels are marked as receiving broadcast input.
    void MarkBroadcast(const std::vector<const TPC*>& receivers);
    // The dividers where a restored tab had them; tree has the layout's shape.
    void RestoreShares(const TPaneTree& tree);

    static constexpr double ResizeStep = 0.1;

signals:
    // The pane's Leave button: it stops receiving broadcast input.
    void LeaveBroadcast(TPC* panel);
    // A divider moved, a pane came or went or was zoomed: the host needs the new size.
    void PanelResized(TPC* panel);
    // Panes came, went, were zoomed or a divider moved.
    void LayoutChanged();

private:
    TPaneLayout Model;
    std::map<int, TPaneFrame*> Frames; // by panel Index
    QWidget* Top = nullptr;            // the splitter tree (or the zoomed frame)
    std::vector<const TPC*> Receivers;

    // Builds the splitters again after the layout changed.
    void Rebuild();
    QWidget* Build(const TPaneLayout::TNode& node);
    void ShowMarks();
    TPaneFrame* AddFrame(TPC* panel);
};

} // namespace korvane
