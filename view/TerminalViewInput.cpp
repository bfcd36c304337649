// The view's input beyond the selection: typed and input-method text through the
// connection's encoder, the line Enter ends, mouse and wheel reports while the host asks for them,
// the input method's cursor rectangle.
#include "view/CellChars.h"
#include "view/MouseButtons.h"
#include "view/TerminalHost.h"
#include "view/TerminalView.h"

#include <QInputMethodEvent>
#include <QWheelEvent>
#include <algorithm>

namespace korvane {

// The host's rules for keys (held back, not connected) apply to these as to any key.
void TTerminalView::TypeText(const QString& text, bool alt) {
    if (!Host) return;
    const std::string bytes = EncodeTyped(InputModesOf(*Term), text.toStdU32String(), alt);
    if (!bytes.empty()) Host->TypeKeys(bytes);
}

QString TTerminalView::LineLeftOfCursor() const {
    const TScreenBuffer& b = *ScreenBuffer;
    const auto& cells = b.GetLine(b.CursorY).Cells;
    QString line;
    for (int col = 0; col < std::min<int>(b.CursorX, b.Columns); ++col)
        AppendCellChar(line, cells[col].Ch, Clusters());
    return line;
}

void TTerminalView::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().isEmpty()) TypeText(event->commitString());
    event->accept();
}

QVariant TTerminalView::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
    case Qt::ImCursorRectangle: // the candidate window opens at the cursor
        return CursorRect();
    case Qt::ImFont:
        return TermFont();
    case Qt::ImEnabled:
        return true;
    default:
        return QWidget::inputMethodQuery(query);
    }
}

// Shift keeps the local selection, as in other terminals.
bool TTerminalView::ReportsMouse(Qt::KeyboardModifiers mods) const {
    return Host && Term->MouseMode() != TMouseMode::Off &&
           Term->Type() == TTerminalType::Xterm256Color && !mods.testFlag(Qt::ShiftModifier);
}

void TTerminalView::ReportMouse(TMouseAction action, TMouseButton button, const QPointF& pos,
                                Qt::KeyboardModifiers mods) {
    const QSize cell = CellSize();
    if (cell.width() <= 0 || cell.height() <= 0) return;
    const TScreenBuffer& b = *ScreenBuffer;
    // Cells of the screen, whatever part of the scrollback is on view; a drag beyond the
    // edge reports the edge cell.
    const QPoint at(
        std::clamp(int(pos.x() - TTerminalPainter::Margin) / cell.width(), 0, b.Columns - 1),
        std::clamp(int(pos.y() - TTerminalPainter::Margin) / cell.height(), 0, b.Rows - 1));
    if (action == TMouseAction::Motion && at == LastReportedCell) return;
    LastReportedCell = at;
    SendReport(
        EncodeMouse(InputModesOf(*Term), {action, button, at.x(), at.y(), ModifiersOf(mods)}));
}

void TTerminalView::SendReport(const std::string& bytes) {
    if (Host && !bytes.empty()) Host->SendReport(bytes);
}

// The wheel goes to the host while it reports the mouse; otherwise the panel scrolls.
void TTerminalView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (!ReportsMouse(event->modifiers()) || delta == 0) {
        event->ignore();
        return;
    }
    constexpr int Notch = 120; // one step of a common wheel
    const int steps = std::max(1, std::abs(delta) / Notch);
    for (int i = 0; i < steps; ++i)
        ReportMouse(TMouseAction::Press,
                    delta > 0 ? TMouseButton::WheelUp : TMouseButton::WheelDown, event->position(),
                    event->modifiers());
    event->accept();
}

} // namespace korvane
