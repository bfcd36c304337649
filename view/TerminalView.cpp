/*
 * Draws one terminal's screen and scrollback, paces its repaints and turns the mouse into a local
 * selection, clipboard copies or host reports. New output goes WriteText → TerminalChanged, which
 * resizes the scroll bar's range and calls RequestRepaint. That call asks the pacer whether to
 * paint now or arm RepaintTimer. RepaintChanged asks Shown, given ShownKey, ShownCursor and the
 * blink phase, which rows changed and requests paints of just those. paintEvent then draws through
 * PaintGrid and tells Shown which rows it covered. Term is never null once the constructor has
 * run, and ScreenBuffer reads through it, so every screen access follows whichever terminal
 * SetTerminal last chose.
 */
#include "view/TerminalView.h"

#include "view/MouseButtons.h"
#include "view/ScrollbackExport.h"
#include "view/SearchMarks.h"
#include "view/SearchWorker.h"
#include "view/TerminalFont.h"
#include "view/TerminalHost.h"
#include "view/TerminalPrinter.h"
#include "view/TerminalSearch.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QUrl>
#include <algorithm>

namespace korvane {

// Static, so a single flag is shared by every view. A left press sets it; a double click clears
// it, and so does a release that copies a non-empty selection.
bool TTerminalView::Selecting = false;

namespace {

// Colours 0..7 as drawn, their faint forms in the fade palette, and colours 8..15 in the bright
// palette; all three are indexed alike.
const TPalette DefaultPalette = {QColor(0x00, 0x00, 0x00), QColor(0xFF, 0x00, 0x00),
                                 QColor(0x00, 0xFF, 0x00), QColor(0xFF, 0xFF, 0x00),
                                 QColor(0x00, 0x00, 0xFF), QColor(0xFF, 0x00, 0xFF),
                                 QColor(0x00, 0xFF, 0xFF), QColor(0xFF, 0xFF, 0xFF)};
const TPalette DefaultFadePalette = {QColor(0x00, 0x00, 0x00), QColor(0xC0, 0x00, 0x00),
                                     QColor(0x00, 0xC0, 0x00), QColor(0xC0, 0xC0, 0x00),
                                     QColor(0x00, 0x00, 0xC0), QColor(0xC0, 0x00, 0xC0),
                                     QColor(0x00, 0xC0, 0xC0), QColor(0xC0, 0xC0, 0xC0)};
const TPalette DefaultBrightPalette = {QColor(0x7F, 0x7F, 0x7F), QColor(0xFF, 0x55, 0x55),
                                       QColor(0x55, 0xFF, 0x55), QColor(0xFF, 0xFF, 0x55),
                                       QColor(0x5C, 0x5C, 0xFF), QColor(0xFF, 0x55, 0xFF),
                                       QColor(0x55, 0xFF, 0xFF), QColor(0xFF, 0xFF, 0xFF)};

// The clipboard proper is always set; the selection buffer is set only when asked and the platform
// has one. Copy-on-select callers pass true, while the Copy command passes false.
void PutOnClipboard(const QString& text, bool alsoSelection) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(text, QClipboard::Clipboard);
    // X11 users expect a mouse selection to be pasteable with the middle button elsewhere.
    if (alsoSelection && clipboard->supportsSelection())
        clipboard->setText(text, QClipboard::Selection);
}

} // namespace

TTerminalView::TTerminalView(QWidget* parent)
    : QWidget(parent), Palette(DefaultPalette), FadePalette(DefaultFadePalette),
      BrightPalette(DefaultBrightPalette), OwnTerminal(std::make_unique<TTerminal>()) {
    // OwnTerminal is already built by the initialiser list, so passing null points Term at it
    // before anything below reads the screen.
    SetTerminal(nullptr);
    SetFont(QStringLiteral("Terminal"), DefaultFontSize, 1);
    // Every paint covers the whole area: no background erase, no flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Motion without a button: the host may ask for it (mode 1003).
    setMouseTracking(true);
    setEnabled(true);
    RepaintTimer.setSingleShot(true);
    // A fired repaint timer counts as new output for the pacer.
    connect(&RepaintTimer, &QTimer::timeout, this, [this] { RepaintChanged(true); });
    CountTimer.setSingleShot(true);
    // Each timeout reads one slice of a running match count.
    connect(&CountTimer, &QTimer::timeout, this, &TTerminalView::CountSome);
    Clock.start();
    OpenUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    ShowInfo = [this](const QString& text) {
        QMessageBox::information(this, QApplication::applicationName(), text);
    };
    ShowError = [this](const QString& text) {
        QApplication::beep();
        QMessageBox::critical(this, QApplication::applicationName(), text);
    };
}

TTerminalView::~TTerminalView() = default;

void TTerminalView::SetTerminal(TTerminal* terminal) {
    // A null terminal falls back to the view's own, which keeps Term valid for every other method.
    Term = terminal ? terminal : OwnTerminal.get();
    SyncBaseColours();
    // A running highlight is counted again from scratch in the newly shown terminal.
    if (Highlighted) StartCount(); // counted again in the terminal now shown
    SyncScrollRange();
    update();
}

void TTerminalView::SetFont(const QString& name, int size, int charset) {
    TermFontName = name;
    TermFontSize = size;
    TermFontCharset = charset;
    // Only name and size reach the painter; the charset is merely stored.
    Painter.SetFont(korvane::TerminalFont(name, size));
    update();
}

void TTerminalView::WriteText(std::string_view text) {
    // Writing does not paint; the paint is deferred through the pacer, so several chunks in a row
    // cost one paint.
    Term->Write(text);
    TerminalChanged();
}

void TTerminalView::TerminalChanged() {
    // A pending recount is left alone, so a steady flood triggers a recount at most once per
    // RecountMs rather than on every chunk.
    if (Count && !CountTimer.isActive()) CountTimer.start(RecountMs);
    SyncScrollRange();
    RequestRepaint();
}

// A frame of synchronized output that ends brings its paint forward.
void TTerminalView::RequestRepaint() {
    const std::int64_t now = Clock.elapsed();
    // Sampled before SetHostFrame, so that a host frame ending with this write can be told apart
    // from one still open.
    const bool wasHeld = Pacer.Held(now);
    Pacer.SetHostFrame(Term->SynchronizedOutput(), now);
    // A pending timer is kept unless the host's frame just ended: held before and no longer held
    // now falls through, stops the timer and schedules afresh with the shorter delay.
    if (RepaintTimer.isActive() && (!wasHeld || Pacer.Held(now))) return;
    RepaintTimer.stop();
    const std::int64_t delay = Pacer.DelayFor(now);
    // A zero delay paints at once instead of waiting on a zero-length timer.
    if (delay == 0)
        RepaintChanged(true);
    else
        RepaintTimer.start(int(delay));
}

// Collects everything the rows' look depends on, for Shown to compare with the key stored at the
// last paint.
TShownRows::TFrameKey TTerminalView::ShownKey() const {
    const TScreenBuffer& b = *ScreenBuffer;
    TShownRows::TFrameKey key;
    key.Buffer = &b;
    key.Area = size();
    key.TopRow = CurrentTopRow();
    key.Columns = b.Columns;
    key.Rows = b.Rows;
    key.Ratio = devicePixelRatioF();
    key.Cell = CellSize();
    key.FontName = TermFontName;
    key.FontSize = TermFontSize;
    key.Palette = Palette;
    key.FadePalette = FadePalette;
    key.BrightPalette = BrightPalette;
    key.DefaultFg = b.DefaultFg;
    key.DefaultBg = b.DefaultBg;
    key.HostColors = Term->Colors().Changes();
    key.ReverseScreen = b.ReverseScreen;
    // The same rule Frame uses at paint time; the two must agree or changed rows would be missed.
    key.FaintOverBackground = Term->Type() == TTerminalType::Xterm256Color;
    key.HoverLink = HoverLink;
    // A selection moves up with its text as lines scroll; none stays none.
    if (!SelectionEmpty(b))
        key.Selection = {b.SelStartCol, b.SelStartRow, b.SelEndCol, b.SelEndRow};
    key.StyleSweeps = b.Styles.Sweeps();
    key.ClusterFrees = Term->Clusters().Frees();
    key.Highlights = Highlighted != nullptr;
    return key;
}

// No cursor look when it is hidden or the screen has no columns; otherwise its row and the columns
// from..to that it covers.
TShownRows::TCursorLook TTerminalView::ShownCursor() const {
    const TScreenBuffer& b = *ScreenBuffer;
    if (!CursorShown() || b.Columns <= 0) return {};
    const auto [from, to] = CursorColumns(b);
    return {b.CursorY, from, to, int(Term->CursorStyle().Shape)};
}

void TTerminalView::RepaintChanged(bool content) {
    // Nothing is recorded for a hidden view, so the whole picture gets painted once it is shown.
    if (!isVisible()) return; // a hidden view is painted whole when shown
    // The blink's and cursor's paints would show the host's half-drawn frame too.
    if (const std::int64_t now = Clock.elapsed(); Pacer.Held(now)) {
        if (content && !RepaintTimer.isActive()) // a timer may fire early
            RepaintTimer.start(int(std::max<std::int64_t>(Pacer.DelayFor(now), 1)));
        return;
    }
    const TShownRows::TChanged changed = Shown.TakeChanged(ShownKey(), ShownCursor(), BlinkOn);
    if (changed.Whole) {
        update();
    } else {
        // Each changed row r becomes a full-width band at Margin + r * h; with h = 16, row 3
        // starts 48 pixels below the margin and is 16 high.
        const int h = CellSize().height();
        QRegion rows;
        for (const int r : changed.Rows)
            rows += QRect(0, TTerminalPainter::Margin + r * h, width(), h);
        // With no rows changed nothing is asked for, and ContentPending stays unset, so the pacer
        // is not told of a paint that never happens.
        if (rows.isEmpty()) return;
        update(rows);
    }
    if (content) ContentPending = true;
}

void TTerminalView::SetScrollBar(QScrollBar* bar) {
    // Only the old bar's connections to this view are removed.
    if (Bar) disconnect(Bar, nullptr, this, nullptr);
    Bar = bar;
    // The marks are children of the bar; the QPointer is already null if the bar has gone, and
    // deleting null does nothing.
    delete Marks;
    Marks = Bar ? new TSearchMarks(Bar) : nullptr;
    delete PromptTicks;
    PromptTicks = Bar ? new TSearchMarks(Bar, TSearchMarks::TSide::Left) : nullptr;
    if (PromptTicks) PromptTicks->setObjectName(QStringLiteral("PromptMarks"));
    // A cleared key forces the prompt ticks to be drawn again on the new bar.
    PromptTicksKey = {};
    if (Bar) {
        connect(Bar, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
        SyncScrollRange();
    }
}

void TTerminalView::SyncScrollRange() {
    if (!Bar) return;
    // Counted is read instead of ScreenBuffer, so resizing the range does not write out rows a
    // flood left waiting.
    const int rows = Counted().Rows;
    // The range ends at Rows + 1 with a page of Rows + 1. A Qt bar's maximum is the last
    // position, not the range's end: Rows + 1 - page + 1 = 1, and the one position above
    // 0 shows the live screen, like 0. A maximum of Rows + 1 itself would add Rows
    // positions that all show the same screen.
    const int page = rows + 1;
    // Changing the range can move the value and emit valueChanged, which is connected to update;
    // this also runs inside paintEvent, where that would ask for another paint.
    const QSignalBlocker quiet(Bar);
    Bar->setPageStep(page);
    Bar->setSingleStep(1);
    // With 24 rows and 100 lines of scrollback: page 25, range -100..1.
    Bar->setRange(-Counted().ScrollBackCount(), rows + 1 - page + 1);
}

int TTerminalView::ScrollPosition() const {
    // Without a bar, the position lives in TopRow.
    return Bar ? Bar->value() : TopRow;
}

int TTerminalView::CurrentTopRow() const {
    // Position 1, the extra step above 0, clamps to 0, the live screen; values below the
    // scrollback clamp to its oldest line.
    return std::clamp(ScrollPosition(), -Counted().ScrollBackCount(), 0);
}

void TTerminalView::SetScrollPosition(int position) {
    const int before = CurrentTopRow();
    if (Bar) {
        // The range is updated before the value is set, so a position in newly added scrollback is
        // not clamped by the stale range.
        SyncScrollRange();
        Bar->setValue(position);
    }
    TopRow = std::clamp(position, -ScreenBuffer->ScrollBackCount(), 0);
    // Already there (a key typed at the bottom): no paint, which would hold back the echo.
    if (CurrentTopRow() != before) update();
}

const TGraphemePool* TTerminalView::Clusters() const {
    return Term ? &Term->Clusters() : nullptr;
}

bool TTerminalView::CursorShown() const {
    return ScreenBuffer->CursorVisible && (Term->CursorStyle().Blinking ? CursorOn : HasFocus);
}

void TTerminalView::SyncBaseColours() {
    if (!Term) return;
    THostColors& colours = Term->Colors();
    // Alpha is masked off, leaving 0xRRGGBB.
    const auto rgb = [](const QColor& c) { return TRgb(c.rgb() & 0xffffffu); };
    for (int i = 0; i < int(Palette.size()); ++i) {
        colours.SetBase(i, rgb(Palette[std::size_t(i)]));
        // Bright colours sit directly after the eight normal ones, at indices 8..15.
        colours.SetBase(i + int(Palette.size()), rgb(BrightPalette[std::size_t(i)]));
    }
    const auto entry = [this, &rgb](int index) {
        // Default colour indices are clamped into the eight normal colours; a DefaultBg of 9 takes
        // Palette[7].
        return rgb(Palette[std::size_t(std::clamp(index, 0, int(Palette.size()) - 1))]);
    };
    colours.SetBaseDefaults(entry(ScreenBuffer->DefaultFg), entry(ScreenBuffer->DefaultBg));
}

// A colour the host set takes the place of the settings' one; its faint form is darkened
// as the fade palette darkens the eight.
void TTerminalView::UpdateShownPalettes() const {
    const THostColors& colours = Term->Colors();
    const int n = int(Palette.size());
    for (int i = 0; i < n; ++i) {
        const auto at = std::size_t(i);
        ShownPalette[at] = Palette[at];
        ShownFadePalette[at] = FadePalette[at];
        ShownBrightPalette[at] = BrightPalette[at];
        if (colours.EntrySet(i)) {
            const QColor c = QColor::fromRgb(colours.Entry(i));
            ShownPalette[at] = c;
            // A host colour of 255 in a channel fades to 255 * 3 / 4 = 191.
            ShownFadePalette[at] = QColor(c.red() * 3 / 4, c.green() * 3 / 4, c.blue() * 3 / 4);
        }
        if (colours.EntrySet(i + n)) ShownBrightPalette[at] = QColor::fromRgb(colours.Entry(i + n));
    }
}

TFrame TTerminalView::Frame() const {
    // The painter inverts a block; other shapes are drawn over its picture.
    const bool block = CursorShown() && Term->CursorStyle().Shape == TCursorShape::Block;
    // Refreshed before the frame stores pointers to these members; the pointers stay valid as long
    // as the view.
    UpdateShownPalettes();
    TFrame frame{&*ScreenBuffer,    TopRow, BlinkOn,   block, &ShownPalette,
                 &ShownFadePalette, size(), Clusters()};
    frame.HoverLink = HoverLink;
    frame.BrightPalette = &ShownBrightPalette;
    frame.Colors = &Term->Colors();
    frame.FaintOverBackground = Term->Type() == TTerminalType::Xterm256Color;
    // Highlights are passed only when rules exist; otherwise the frame's field is left as it is.
    if (!Highlights->Empty()) frame.Highlights = Highlights.get();
    return frame;
}

void TTerminalView::PaintGrid(QPainter& painter, TTerminalPainter::TMode mode) {
    // Frame reads TopRow and not CurrentTopRow, so TopRow is refreshed first.
    TopRow = CurrentTopRow();
    Painter.Paint(painter, Frame(), mode);
    // Matches and the cursor shape are drawn after the grid, so they appear over it.
    PaintMatches(painter);
    PaintCursorShape(painter);
}

// The cursor's cell in the view's pixels; empty when its row is scrolled out of view.
QRect TTerminalView::CursorRect() const {
    const TScreenBuffer& b = *ScreenBuffer;
    const QSize cell = CellSize();
    // CursorY is a screen row and the top row is zero or negative; with the view 10 lines up,
    // cursor row 5 lands on view row 15.
    const int row = b.CursorY - CurrentTopRow();
    if (row < 0 || row >= b.Rows || b.Columns <= 0) return {};
    const auto [from, to] = CursorColumns(b);
    return {TTerminalPainter::Margin + from * cell.width(),
            TTerminalPainter::Margin + row * cell.height(), (to - from + 1) * cell.width(),
            cell.height()};
}

void TTerminalView::PaintCursorShape(QPainter& painter) {
    const TCursorStyle style = Term->CursorStyle();
    if (style.Shape == TCursorShape::Block || !CursorShown()) return;
    const QRect r = CursorRect();
    if (r.isEmpty()) return;
    const TScreenBuffer& b = *ScreenBuffer;
    const TScreenCell& cell = b.GetLine(b.CursorY).Cells[std::size_t(CursorColumns(b).first)];
    const TCellLook look = CellLook(b.StyleOf(cell), Frame(), false, false);
    const THostColors& host = Term->Colors();
    const QColor colour = QColor::fromRgb(
        host.DynamicSet(THostColors::Cursor) ? host.Dynamic(THostColors::Cursor) : look.Fg);
    // Thin enough to leave the character readable, thick enough to find at a glance.
    if (style.Shape == TCursorShape::Underline) {
        // A 16-pixel cell gets a 2-pixel underline and a 32-pixel cell a 4-pixel one; the bar is a
        // sixth of the cell's width, never under 2.
        const int h = std::max(2, r.height() / 8);
        painter.fillRect(r.left(), r.bottom() + 1 - h, r.width(), h, colour);
    } else {
        painter.fillRect(r.left(), r.top(), std::max(2, CellSize().width() / 6), r.height(),
                         colour);
    }
}

void TTerminalView::paintEvent(QPaintEvent* event) {
    // Runs on every paint, so palette changes from the settings reach the host's colour table
    // before drawing.
    SyncBaseColours();
    if (ContentPending) {
        // Reported before the early return below, so a pending content paint is cleared even when
        // the screen is empty.
        Pacer.ContentPainted(Clock.elapsed());
        ContentPending = false;
    }
    if (ScreenBuffer->Columns <= 0 || ScreenBuffer->Rows <= 0) return;
    SyncScrollRange();
    UpdatePromptTicks();
    QPainter painter(this);
    PaintGrid(painter, PaintModeAt(devicePixelRatioF()));
    const int h = CellSize().height();
    if (h <= 0) return;
    const QRect painted = event->rect();
    const int top = painted.top() - TTerminalPainter::Margin;
    // The painted rectangle becomes rows; a top inside the margin gives -1, so the first row
    // counts as covered.
    Shown.Painted(ShownKey(), ShownCursor(), BlinkOn, top < 0 ? -1 : top / h,
                  (painted.bottom() - TTerminalPainter::Margin) / h);
}

void TTerminalView::focusInEvent(QFocusEvent* event) {
    HasFocus = true;
    // SendReport drops an empty report, so only bytes actually encoded reach the host.
    SendReport(EncodeFocus(InputModesOf(*Term), true));
    QWidget::focusInEvent(event);
}

void TTerminalView::focusOutEvent(QFocusEvent* event) {
    HasFocus = false;
    SendReport(EncodeFocus(InputModesOf(*Term), false));
    QWidget::focusOutEvent(event);
}

void TTerminalView::Tick() {
    HasFocus = hasFocus();
    BlinkOn = !BlinkOn;
    // The cursor phase flips while focused; without focus it flips only while on, so an unfocused
    // view settles with the cursor off.
    if (HasFocus || CursorOn) CursorOn = !CursorOn;
    // Only the rows with blinking text and the cursor's, if its look changed.
    RepaintChanged(false);
}

void TTerminalView::SetHighlightRules(const std::vector<THighlightRule>& rules) {
    Highlights->SetRules(rules);
    update();
}

void TTerminalView::SelectAll() {
    korvane::SelectAll(*ScreenBuffer);
    update();
}

void TTerminalView::CopySelection() {
    if (HasFocus)
        PutOnClipboard(CopyCommandText(*ScreenBuffer, CurrentTopRow(), Clusters()), false);
}

QString TTerminalView::AllText() const {
    return AllRowsText(*ScreenBuffer, Clusters());
}

std::string TTerminalView::AllAnsi() const {
    return AnsiText(*ScreenBuffer, Clusters());
}

std::string TTerminalView::AllHtml(const std::string& title) const {
    return HtmlText(Frame(), title);
}

bool TTerminalView::PrintVisible(QPrinter& printer, const QString& title, const QFont& font) {
    const int top = CurrentTopRow();
    // Rows are virtual: top is zero or negative and runs to the last on-screen row, so negative
    // rows come from the scrollback.
    return TTerminalPrinter::PrintRows(printer, title, font, *ScreenBuffer, Clusters(), top,
                                       top + ScreenBuffer->Rows - 1);
}

bool TTerminalView::PrintAll(QPrinter& printer, const QString& title, const QFont& font) {
    return TTerminalPrinter::PrintRows(printer, title, font, *ScreenBuffer, Clusters(),
                                       -ScreenBuffer->ScrollBackCount(), ScreenBuffer->Rows - 1);
}

TCellPos TTerminalView::MouseCell(const QPoint& pos) const {
    const QSize cell = CellSize();
    // A zero cell size would divide by zero; the raw TopRow is returned instead.
    if (cell.width() <= 0 || cell.height() <= 0) return {0, TopRow};
    // The drawing margin is not subtracted, as the grid's users expect.
    return {pos.x() / cell.width(), pos.y() / cell.height() + CurrentTopRow()};
}

void TTerminalView::mousePressEvent(QMouseEvent* event) {
    // Focus is taken first, so key and focus reports go to this view even when the press is handed
    // on.
    setFocus(Qt::MouseFocusReason);
    // Ctrl+click on a link is the view's even while the host reads the mouse.
    if (OpenLinkAt(*event)) return;
    if (ReportsMouse(event->modifiers())) {
        ReportingDrag = true;
        ReportMouse(TMouseAction::Press, ButtonOf(event->button()), event->position(),
                    event->modifiers());
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    const TCellPos cell = MouseCell(event->position().toPoint());
    // A press starts a one-cell selection and records the anchor that moves and release extend
    // from.
    SetSelection(*ScreenBuffer, cell, cell);
    AnchorCol = cell.Col;
    AnchorRow = cell.Row;
    Selecting = true;
    update();
}

void TTerminalView::mouseMoveEvent(QMouseEvent* event) {
    // The hovered link is tracked only with no button held; holding one clears it to 0.
    SetHoverLink(event->buttons() == Qt::NoButton ? LinkIdAt(event->position().toPoint()) : 0);
    // Once a press went to the host, every motion goes there until release; motion without a
    // button is reported only while the host reads the mouse.
    if (ReportingDrag || (event->buttons() == Qt::NoButton && ReportsMouse(event->modifiers()))) {
        ReportMouse(TMouseAction::Motion, HeldButton(event->buttons()), event->position(),
                    event->modifiers());
        return;
    }
    if (!(event->buttons() & Qt::LeftButton) || !Selecting) return;
    ExtendSelection(*ScreenBuffer, {AnchorCol, AnchorRow}, MouseCell(event->position().toPoint()));
    update();
}

void TTerminalView::mouseReleaseEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (ReportingDrag) {
        // The drag stays with the host while any other button is still held.
        ReportingDrag = event->buttons() != Qt::NoButton;
        ReportMouse(TMouseAction::Release, ButtonOf(event->button()), event->position(),
                    event->modifiers());
        return;
    }
    switch (event->button()) {
    case Qt::RightButton:
        // Kept for the command-output actions of the menu that follows.
        PopupRow = MouseCell(event->position().toPoint()).Row;
        emit PopupRequested(event->globalPosition().toPoint());
        break;
    case Qt::MiddleButton:
        if (PasteMiddle) PasteMiddleButton();
        break;
    case Qt::LeftButton:
        if (!Selecting) break;
        ExtendSelection(*ScreenBuffer, {AnchorCol, AnchorRow},
                        MouseCell(event->position().toPoint()));
        // The drag ends only after a non-empty selection was copied.
        if (CopyOnSelect && !SelectionEmpty(*ScreenBuffer)) {
            PutOnClipboard(CopyOnReleaseText(*ScreenBuffer, CurrentTopRow(), Clusters()), true);
            Selecting = false;
        }
        update();
        break;
    default:
        break;
    }
}

// A word of any script; a host that reads the mouse gets the second click as a press.
void TTerminalView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click that is not for word selection is handled as another press, so a host reading
    // the mouse sees a second press.
    if (ReportsMouse(event->modifiers()) || event->button() != Qt::LeftButton)
        return mousePressEvent(event);
    Selecting = false;
    // If no word is found at the cell, nothing is copied or repainted.
    if (!SelectWordAt(*ScreenBuffer, MouseCell(event->position().toPoint()), Clusters())) return;
    if (CopyOnSelect)
        PutOnClipboard(CopyOnReleaseText(*ScreenBuffer, CurrentTopRow(), Clusters()), true);
    update();
}

void TTerminalView::PasteMiddleButton() {
    // A missing or disconnected host is told to the user; a locked host ignores the paste without
    // any message.
    if (!Host || !Host->IsConnected()) {
        ShowError(QStringLiteral("You are not connected."));
        return;
    }
    if (Host->IsLocked()) return;
    // Pastes the clipboard proper, not the selection buffer.
    Host->SendPaste(QGuiApplication::clipboard()->text(), false);
}

} // namespace korvane
