// Hyperlinks of the view: the link under the mouse is underlined with a pointing hand and
// its target shown (tooltip and status bar) before anything opens; Ctrl+click opens it
// with the desktop's handler when its scheme is a safe one.
#include "terminal/Buffer.h"
#include "view/TerminalView.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QStatusTipEvent>
#include <QStringList>
#include <QSysInfo>
#include <QToolTip>
#include <QUrl>

namespace korvane {

namespace {

QUrl LinkUrl(std::string_view uri) {
    return QUrl(QString::fromUtf8(uri.data(), qsizetype(uri.size())), QUrl::StrictMode);
}

// A file of this machine that opening could not run: no launcher, no program.
bool OpensLocalFile(const QUrl& url) {
    const QString host = url.host().toLower();
    if (!host.isEmpty() && host != "localhost" && host != QSysInfo::machineHostName().toLower())
        return false;
    const QFileInfo file(url.toLocalFile());
    if (file.isDir()) return true;
    if (file.suffix().compare("desktop", Qt::CaseInsensitive) == 0) return false;
    return !file.isExecutable();
}

} // namespace

bool TTerminalView::OpensLink(const QUrl& url, bool localFiles) {
    // Only schemes that name a document or an address; anything that could run code is not.
    static const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"),
                                        QStringLiteral("ftp"), QStringLiteral("sftp"),
                                        QStringLiteral("mailto")};
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == "file") return localFiles && OpensLocalFile(url);
    return schemes.contains(scheme);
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

QString TTerminalView::LinkTargetText(std::uint32_t link) const {
    if (link == 0) return {};
    const QUrl url = LinkUrl(ScreenBuffer->Links.Uri(link));
    // Encoded, so that a look-alike host or a hidden character shows as what it is.
    const QString target = url.isValid() ? url.toString(QUrl::FullyEncoded) : "(not a valid link)";
    return OpensLink(url, LocalFileLinks) ? target + " (Ctrl+click to open)"
                                          : target + " (not opened from here)";
}

void TTerminalView::SetHoverLink(std::uint32_t link) {
    if (link == HoverLink) return;
    HoverLink = link;
    const QString shown = LinkTargetText(link);
    setToolTip(shown);
    // The main window's status bar shows it too, as it shows any status tip.
    QStatusTipEvent tip(shown);
    QCoreApplication::sendEvent(this, &tip);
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
    const QUrl url = LinkUrl(uri);
    if (OpensLink(url, LocalFileLinks) && OpenUrl) OpenUrl(url);
    // A click on a link is the link's, opened or not: no selection, no report.
    return true;
}

void TTerminalView::leaveEvent(QEvent* event) {
    SetHoverLink(0);
    QWidget::leaveEvent(event);
}

} // namespace korvane
