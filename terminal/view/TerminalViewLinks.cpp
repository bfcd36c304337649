// Hyperlinks of the view: the link under the mouse is underlined with a pointing hand,
// and Ctrl+click opens it with the desktop's handler when its scheme is a safe one.
#include "terminal/Buffer.h"
#include "terminal/view/TerminalView.h"

#include <QMouseEvent>
#include <QStringList>
#include <QUrl>

namespace korvane {

bool TTerminalView::OpensLink(const QUrl& url) {
    // Only schemes that name a document; anything that could run code is ignored.
    static const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"),
                                        QStringLiteral("ftp"), QStringLiteral("sftp"),
                                        QStringLiteral("file")};
    return url.isValid() && schemes.contains(url.scheme().toLower());
}

std::uint32_t TTerminalView::LinkIdAt(const QPoint& pos) const {
    const TCellPos cell = MouseCell(pos);
    const TScreenBuffer& b = *ScreenBuffer;
    if (cell.Row >= b.Rows || cell.Row < -b.ScrollBackCount() || cell.Col < 0 ||
        cell.Col >= b.Columns)
        return 0;
    const TScreenLine& line = b.GetLine(cell.Row);
    if (std::size_t(cell.Col) >= line.Cells.size()) return 0;
    return b.StyleOf(line.Cells[std::size_t(cell.Col)]).Link;
}

void TTerminalView::SetHoverLink(std::uint32_t link) {
    if (link == HoverLink) return;
    HoverLink = link;
    if (link != 0)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    update();
}

bool TTerminalView::OpenLinkAt(const QMouseEvent& event) {
    if (event.button() != Qt::LeftButton || !(event.modifiers() & Qt::ControlModifier))
        return false;
    const TCellPos cell = MouseCell(event.position().toPoint());
    const std::string_view uri = ScreenBuffer->LinkAt(cell.Row, cell.Col);
    if (uri.empty()) return false;
    const QUrl url(QString::fromUtf8(uri.data(), qsizetype(uri.size())), QUrl::StrictMode);
    if (OpensLink(url) && OpenUrl) OpenUrl(url);
    // A click on a link is the link's, opened or not: no selection, no report.
    return true;
}

void TTerminalView::leaveEvent(QEvent* event) {
    SetHoverLink(0);
    QWidget::leaveEvent(event);
}

} // namespace korvane
