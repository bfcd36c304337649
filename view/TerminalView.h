// The widget that shows one terminal: it owns the screen buffer, draws it, follows the
// panel's scroll bar into the scrollback, and handles typed characters, the mouse
// selection, copying, find and print.
#pragma once

#include "terminal/BufferSearch.h"
#include "terminal/InputEncoder.h"
#include "terminal/Terminal.h"
#include "view/PaintPacer.h"
#include "view/RowHighlighter.h"
#include "view/ShownRows.h"
#include "view/TerminalPainter.h"
#include "view/TerminalSelection.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

class QPrinter;
class QUrl;

namespace korvane {

class ITerminalHost;
class TSearchMarks;
class TSearchWorker;

class TTerminalView : public QWidget {
    Q_OBJECT

public:
    // While output keeps coming it is drawn at most this often, so a flood costs few paints.
    static constexpr int FrameIntervalMs = 16;
    static constexpr int DefaultFontSize = 10;

    explicit TTerminalView(QWidget* parent = nullptr);
    ~TTerminalView() override;

    void SetFont(const QString& name, int size, int charset);
    void SetDefaultBg(int index) {
        ScreenBuffer->DefaultBg = index;
        SyncBaseColours();
    }
    void SetDefaultFg(int index) {
        ScreenBuffer->DefaultFg = index;
        SyncBaseColours();
    }
    // Received text; the view repaints once for several chunks.
    void WriteText(std::string_view text);
    QSize CellSize() const { return Painter.CellSize(); }
    const QFont& TermFont() const { return Painter.Font(); }

    // The scroll bar's position is the virtual row shown at the top.
    void SetScrollBar(QScrollBar* bar);
    QScrollBar* ScrollBar() const { return Bar; }
    void SetScrollPosition(int position);
    // The top row on view: the scroll position kept within the scrollback and the screen.
    int CurrentTopRow() const;

    // The panel's 500 ms tick: cursor and blink phases.
    void Tick();

    // Typed or input-method text in the connection's encoding, handed to the host in one
    // call; alt: the Alt key was held (an ESC prefix in the xterm type).
    void TypeText(const QString& text, bool alt = false);
    // The text left of the cursor on its line, as shown: what Enter ends on a prompt line.
    QString LineLeftOfCursor() const;
    // Selects the next match and brings it into view; "End of file" when there is none,
    // the reason when the pattern does not compile.
    bool SearchText(const TSearchQuery& query, bool down);
    bool SearchText(const QString& text, bool down, bool matchCase = true);
    // Highlights the query's matches on view, marks them beside the scroll bar and counts
    // them (see MatchesCounted), new output included; an empty text ends all that. The
    // scrollback is read in slices between events, so the view stays responsive.
    void SetHighlight(const TSearchQuery& query);
    const TMatchCounter* Counter() const { return Count.get(); }
    // Lines read per slice of the count, and how long a slice may go on.
    static constexpr int CountSliceLines = 8192;
    static constexpr int CountSliceMs = 8;
    // Output that comes while a count is shown is counted at most this often.
    static constexpr int RecountMs = 250;
    void SelectAll();
    // Drawn over the cells' looks (see TRowHighlighter); an empty list draws none.
    void SetHighlightRules(const std::vector<THighlightRule>& rules);
    const TRowHighlighter& Highlighter() const { return *Highlights; }
    // The shell's prompts (OSC 133): scrolls the nearest prompt above or below the top row to
    // the top; false when there is none.
    bool JumpToPrompt(bool down);
    // The output of the command at the row last right-clicked: whether there is one, and
    // selecting or copying it.
    bool PopupOnCommandOutput();
    bool SelectCommandOutput();
    bool CopyCommandOutput();
    // The Copy command; only while the view has the focus.
    void CopySelection();
    // The scrollback and the screen as text (AllRowsText).
    QString AllText() const;
    // The same rows with their colours: ANSI text, or an HTML page coloured as drawn.
    std::string AllAnsi() const;
    std::string AllHtml(const std::string& title) const;

    // Prints the rows on view, or every scrollback line and screen row.
    bool PrintVisible(QPrinter& printer, const QString& title, const QFont& font);
    bool PrintAll(QPrinter& printer, const QString& title, const QFont& font);

    // Draws the grid into painter; the benchmark compares the two modes.
    void PaintGrid(QPainter& painter, TTerminalPainter::TMode mode);
    // What a repaint on a screen of this device pixel ratio draws with: tiles where the
    // cells span whole device pixels, runs elsewhere.
    TTerminalPainter::TMode PaintModeAt(qreal ratio) const {
        return Painter.ModeFor(TTerminalPainter::TMode::Tiles, ratio);
    }

    // The terminal on view: the view's own until SetTerminal shows another one.
    TTerminal& Terminal() { return *Term; }
    void SetTerminal(TTerminal* terminal);
    // The shown terminal's bytes changed: follow the scrollback and repaint soon.
    void TerminalChanged();

    // The shown terminal's screen, the rows a flood left waiting written on each use: the
    // view reads at the pace it paints, not after every write. Counts that every write
    // updates are read from the screen as it stands (Counted).
    struct TShownScreen {
        TTerminal* const* Term;
        TScreenBuffer& operator*() const { return (*Term)->Screen(); }
        TScreenBuffer* operator->() const { return &**this; }
    } ScreenBuffer{&Term};
    const TScreenBuffer& Counted() const { return std::as_const(*Term).Screen(); }
    bool HasFocus = false;
    bool CursorOn = false;
    bool BlinkOn = false;
    QString TermFontName;
    int TermFontSize = 0;
    // Kept for the settings file; fonts here carry no character set.
    int TermFontCharset = 0;
    int AnchorCol = 0;
    int AnchorRow = 0;
    // From the user settings: copy when a drag ends, paste with the middle button.
    bool CopyOnSelect = true;
    bool PasteMiddle = true;
    // The settings' colours; the host may change them for its terminal (see Colors()).
    TPalette Palette;
    TPalette FadePalette;
    TPalette BrightPalette; // colours 8..15 of the xterm type
    // The settings' colours handed to the terminal, whose colour reports tell them; done
    // before each paint, and by the setters above.
    void SyncBaseColours();
    int TopRow = 0;
    ITerminalHost* Host = nullptr; // not owned

    // Opens a link's URI (the desktop's handler); replaceable so that tests see what opens.
    std::function<void(const QUrl&)> OpenUrl;
    // Whether Ctrl+click opens a link to url: http, https, ftp, sftp and mailto; file only
    // when localFiles (a local shell's tab), for this host, and not a program or launcher.
    static bool OpensLink(const QUrl& url, bool localFiles);
    // A local shell's tab: file links name this machine's files.
    bool LocalFileLinks = false;
    // The link under the mouse, underlined; 0 for none.
    std::uint32_t HoveredLink() const { return HoverLink; }

    // Message boxes, replaceable so that tests can answer them.
    std::function<void(const QString&)> ShowInfo;
    std::function<void(const QString&)> ShowError;

    // A left-button drag that began in some terminal view is in progress.
    static bool Selecting;

signals:
    // A right click: the panel shows its pop-up menu at the global position.
    void PopupRequested(const QPoint& globalPos);
    // number: of the selected match, 0 when the selection is none; done: the whole
    // scrollback is counted; more: there are more matches than counted.
    void MatchesCounted(qulonglong number, qulonglong count, bool done, bool more);
    // The highlighted pattern does not compile.
    void SearchFailed(const QString& message);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    TCellPos MouseCell(const QPoint& pos) const;
    // Mouse reports (TerminalViewInput.cpp): the host asked for them and Shift is not held.
    bool ReportsMouse(Qt::KeyboardModifiers mods) const;
    void ReportMouse(TMouseAction action, TMouseButton button, const QPointF& pos,
                     Qt::KeyboardModifiers mods);
    void SendReport(const std::string& bytes);
    // Links (TerminalViewLinks.cpp).
    std::uint32_t LinkIdAt(const QPoint& pos) const;
    void SetHoverLink(std::uint32_t link);
    // What the status bar and tooltip say of a link: its target and whether it opens.
    QString LinkTargetText(std::uint32_t link) const;
    // A Ctrl+left press on a link: opens it if its scheme allows; true when it was one.
    bool OpenLinkAt(const QMouseEvent& event);
    QRect CursorRect() const;
    // A steady cursor shows while the view has the focus, a blinking one in its phase;
    // never one the host hid.
    bool CursorShown() const;
    void PaintCursorShape(QPainter& painter);
    void SyncScrollRange();
    int ScrollPosition() const;
    void RequestRepaint();
    // Asks for a paint of the rows whose look changed; content: for new output, which the
    // pacer counts.
    void RepaintChanged(bool content);
    TShownRows::TFrameKey ShownKey() const;
    TShownRows::TCursorLook ShownCursor() const;
    void PasteMiddleButton();
    TFrame Frame() const;
    // The three palettes with the host's changes over them, for Frame.
    void UpdateShownPalettes() const;
    const TGraphemePool* Clusters() const;
    // Search highlights (TerminalViewSearch.cpp).
    void StartCount();
    void CountSome();
    void MatchesArrived(std::uint64_t generation, const std::vector<TTextMatch>& found);
    bool CountDone() const;
    void ReportCount(bool done);
    void PaintMatches(QPainter& painter);

    std::unique_ptr<TTerminal> OwnTerminal;
    TTerminal* Term = nullptr;
    TTerminalPainter Painter;
    QPointer<QScrollBar> Bar;
    QTimer RepaintTimer;
    QElapsedTimer Clock;
    TPaintPacer Pacer{FrameIntervalMs};
    mutable TPalette ShownPalette, ShownFadePalette, ShownBrightPalette;
    bool ContentPending = false; // a paint of new output is asked for
    TShownRows Shown;
    // A press went to the host: its drag and release go there too, whatever Shift does.
    bool ReportingDrag = false;
    QPoint LastReportedCell{-1, -1}; // motion is reported once per cell
    std::uint32_t HoverLink = 0;
    std::shared_ptr<const TSearchPattern> Highlighted;
    std::unique_ptr<TMatchCounter> Count;
    QTimer CountTimer;
    // The texts of the lines read are matched on the worker's thread; batches not yet back.
    std::unique_ptr<TSearchWorker> Worker;
    std::uint64_t CountGeneration = 0; // drops what a worker given up still sends
    int Outstanding = 0;
    bool AllRead = false;
    // Batches the worker may have waiting before the view reads on: bounds their memory.
    static constexpr int MaxOutstanding = 4;
    QPointer<TSearchMarks> Marks; // a child of the scroll bar
    // Prompts (TerminalViewPrompts.cpp): their ticks beside the search's, redrawn when what
    // they show changed.
    void UpdatePromptTicks();
    QPointer<TSearchMarks> PromptTicks;
    std::array<std::uint64_t, 6> PromptTicksKey{};
    int PopupRow = 0;
    std::unique_ptr<TRowHighlighter> Highlights = std::make_unique<TRowHighlighter>();
};

} // namespace korvane
