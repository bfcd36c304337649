/*
 * Shows one tab's panels in nested splitters that mirror a TPaneLayout. TPaneArea holds the layout
 * model, one TPaneFrame per panel keyed by the panel's Index, and the top widget it built last.
 * Each change goes to the model first; on success Rebuild throws away the splitters and builds new
 * ones from the model, reusing the frames, while focus changes that keep the same tree only redraw
 * the marks. Each frame paints a border for focus or broadcast and, while its panel receives
 * broadcast input, a header with a Leave button. Leave clicks and resizes reach the area's
 * signals.
 */
#include "korvane/PaneArea.h"

#include "korvane/ConnectionPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace korvane {
namespace {

// Width of the border in pixels; the frame keeps the same width clear inside its edges, so the
// panel does not cover the border.
constexpr int MarkWidth = 2;
// Loud enough to see from across the room: these panes all get what is typed.
const QColor BroadcastColor(220, 60, 30);

} // namespace

// Held is a guarded pointer: once the panel is destroyed, Panel() returns null and neither signal
// is emitted.
TPaneFrame::TPaneFrame(TPC* panel, QWidget* parent) : QFrame(parent), Held(panel) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    Header = new QWidget(this);
    auto* row = new QHBoxLayout(Header);
    row->setContentsMargins(4, 1, 1, 1);
    BroadcastLabel = new QLabel("Broadcast input", Header);
    BroadcastLabel->setStyleSheet(
        QString("color: %1; font-weight: bold").arg(BroadcastColor.name()));
    LeaveButton = new QToolButton(Header);
    LeaveButton->setText("Leave");
    LeaveButton->setToolTip("This pane stops receiving broadcast input.");
    LeaveButton->setAutoRaise(true);
    row->addWidget(BroadcastLabel);
    row->addStretch(1);
    row->addWidget(LeaveButton);
    // The header starts hidden; only SetMarks with broadcast on shows it.
    Header->hide();
    column->addWidget(Header);
    // Adding the panel to this layout reparents it to the frame.
    column->addWidget(panel, 1);
    connect(LeaveButton, &QToolButton::clicked, this, [this] {
        if (Held) emit LeaveClicked(Held);
    });
}

void TPaneFrame::SetMarks(bool focused, bool broadcast) {
    FocusMark = focused;
    BroadcastMark = broadcast;
    Header->setVisible(broadcast);
    // Without a mark the panel fills the frame, as a tab without panes shows it.
    const int m = focused || broadcast ? MarkWidth : 0;
    setContentsMargins(m, m, m, m);
    // update() schedules a repaint, so the border appears or goes away.
    update();
}

void TPaneFrame::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (!FocusMark && !BroadcastMark) return;
    QPainter p(this);
    // Broadcast wins over focus: a focused pane that also receives broadcast is drawn in the
    // broadcast colour.
    const QColor color = BroadcastMark ? BroadcastColor : palette().color(QPalette::Highlight);
    QPen pen(color, MarkWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    // The pen is centred on the path, so moving each edge in by half the width, 1 pixel for a
    // width of 2, keeps the whole stroke inside the frame.
    p.drawRect(QRectF(rect()).adjusted(MarkWidth / 2.0, MarkWidth / 2.0, -MarkWidth / 2.0,
                                       -MarkWidth / 2.0));
}

void TPaneFrame::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // Emitted after the base handling, so the new size is already in place for whoever reacts.
    if (Held) emit Resized(Held);
}

// first must not be null; its Index becomes the model's only pane.
TPaneArea::TPaneArea(TPC* first, QWidget* parent) : QWidget(parent), Model(first->Index) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The frame must exist before Rebuild, because Build looks frames up with at(), which throws
    // when one is missing.
    AddFrame(first);
    Rebuild();
}

bool TPaneArea::Split(TPaneSplit split, TPC* panel) {
    // The model refuses an Index it already has; only after it accepts is a frame made, so Frames
    // and the model hold the same panes.
    if (!panel || !Model.Split(Model.Focused(), split, panel->Index)) return false;
    AddFrame(panel);
    Rebuild();
    return true;
}

TPaneFrame* TPaneArea::AddFrame(TPC* panel) {
    auto* frame = new TPaneFrame(panel, this);
    Frames[panel->Index] = frame;
    connect(frame, &TPaneFrame::LeaveClicked, this, &TPaneArea::LeaveBroadcast);
    connect(frame, &TPaneFrame::Resized, this, &TPaneArea::PanelResized);
    return frame;
}

bool TPaneArea::Remove(const TPC* panel) {
    if (!panel || !Model.Close(panel->Index)) return false;
    auto it = Frames.find(panel->Index);
    TPaneFrame* frame = it->second;
    Frames.erase(it);
    // The panel leaves with the frame's children only when the caller has not taken it.
    if (TPC* held = frame->Panel(); held && held->parentWidget() == frame) held->setParent(this);
    delete frame;
    // The removed panel also stops being marked as a broadcast receiver in this area.
    Receivers.erase(std::remove(Receivers.begin(), Receivers.end(), panel), Receivers.end());
    Rebuild();
    return true;
}

bool TPaneArea::Focus(const TPC* panel) {
    // Focusing the pane that already has focus succeeds without doing anything; null fails.
    if (!panel || panel == Focused()) return panel != nullptr;
    // Read before Model.Focus, because a zoomed model moves the zoom to the new pane, and the
    // shown frame must then be replaced by a rebuild; when not zoomed only the marks move.
    const bool zoomed = Model.Zoomed() >= 0;
    if (!Model.Focus(panel->Index)) return false;
    if (zoomed)
        Rebuild();
    else
        ShowMarks();
    return true;
}

bool TPaneArea::MoveFocus(TPaneDirection direction) {
    // The model's MoveFocus ends any zoom, so a zoomed area rebuilds and shows every pane again.
    const bool zoomed = Model.Zoomed() >= 0;
    if (!Model.MoveFocus(direction)) return false;
    if (zoomed)
        Rebuild();
    else
        ShowMarks();
    return true;
}

void TPaneArea::Balance() {
    Model.Balance();
    Rebuild();
}

void TPaneArea::ToggleZoom() {
    Model.ToggleZoom();
    Rebuild();
}

bool TPaneArea::Resize(TPaneDirection direction) {
    // ResizeStep is a share of the split around the pane, not of the whole area.
    if (!Model.Resize(direction, ResizeStep)) return false;
    Rebuild();
    return true;
}

TPC* TPaneArea::Focused() const {
    const auto it = Frames.find(Model.Focused());
    // Null when the model has no panes or the focused pane's panel has been destroyed.
    return it == Frames.end() ? nullptr : it->second->Panel();
}

std::vector<TPC*> TPaneArea::Panels() const {
    std::vector<TPC*> panels;
    for (int pane : Model.Panes())
        if (TPC* panel = Frames.at(pane)->Panel()) panels.push_back(panel);
    return panels;
}

bool TPaneArea::Holds(const TPC* panel) const {
    return FrameOf(panel) != nullptr;
}

TPC* TPaneArea::PanelOf(const QWidget* widget) const {
    for (const auto& [pane, frame] : Frames)
        if (TPC* panel = frame->Panel(); panel && (panel == widget || panel->isAncestorOf(widget)))
            return panel;
    return nullptr;
}

TPaneFrame* TPaneArea::FrameOf(const TPC* panel) const {
    if (!panel) return nullptr;
    const auto it = Frames.find(panel->Index);
    // The Index alone is not enough: the frame must still hold this very panel.
    return it != Frames.end() && it->second->Panel() == panel ? it->second : nullptr;
}

void TPaneArea::RestoreShares(const TPaneTree& tree) {
    ApplyShares(Model, tree);
    Rebuild();
}

void TPaneArea::MarkBroadcast(const std::vector<const TPC*>& receivers) {
    Receivers = receivers;
    ShowMarks();
}

void TPaneArea::ShowMarks() {
    // With a single pane the focus border stays off, so a lone panel fills the page; broadcast
    // marks show whatever the count.
    const bool several = Frames.size() > 1;
    for (const auto& [pane, frame] : Frames) {
        const bool receives =
            std::find(Receivers.begin(), Receivers.end(), frame->Panel()) != Receivers.end();
        frame->SetMarks(several && pane == Model.Focused(), receives);
    }
}

void TPaneArea::Rebuild() {
    if (Top) layout()->removeWidget(Top);
    // The frames come out of the old splitters before those go.
    for (const auto& [pane, frame] : Frames)
        frame->setParent(this);
    // A zoomed frame is one of the frames, not a splitter of this rebuild's.
    if (Top && !qobject_cast<TPaneFrame*>(Top)) delete Top;
    Top = nullptr;
    if (!Model.Empty()) {
        // When zoomed, only that frame is placed; the others were reparented above, and setParent
        // hides a widget, so they stay hidden.
        Top = Model.Zoomed() >= 0 ? Frames.at(Model.Zoomed()) : Build(*Model.RootNode());
        layout()->addWidget(Top);
        Top->show();
    }
    ShowMarks();
    // Emitted on every rebuild, including those from a focus change while zoomed.
    emit LayoutChanged();
}

QWidget* TPaneArea::Build(const TPaneLayout::TNode& node) {
    if (node.IsLeaf()) {
        TPaneFrame* frame = Frames.at(node.Pane);
        // Needed because the reparenting in Rebuild hid the frame.
        frame->show();
        return frame;
    }
    auto* splitter =
        new QSplitter(node.Split == TPaneSplit::SideBySide ? Qt::Horizontal : Qt::Vertical);
    splitter->setChildrenCollapsible(false);
    QList<int> sizes;
    for (std::size_t i = 0; i < node.Children.size(); ++i) {
        splitter->addWidget(Build(*node.Children[i]));
        // Shares are fractions; scaled by 10000 they serve as relative sizes, for example 0.25 and
        // 0.75 give 2500 and 7500, and the floor of 1 keeps any pane from getting no room.
        sizes.append(std::max(1, int(node.Shares[i] * 10000)));
    }
    splitter->setSizes(sizes);
    const TPaneLayout::TNode* at = &node; // lives until the next rebuild, as the splitter
    connect(splitter, &QSplitter::splitterMoved, this, [this, splitter, at] {
        std::vector<double> shares;
        // Raw pixel sizes are passed on; SetShares turns them into fractions, for example 300 and
        // 100 pixels become 0.75 and 0.25.
        for (int size : splitter->sizes())
            shares.push_back(size);
        Model.SetShares(at, shares);
        // Only LayoutChanged is emitted here; the frames report their own resizes through Resized.
        emit LayoutChanged();
    });
    return splitter;
}

} // namespace korvane
