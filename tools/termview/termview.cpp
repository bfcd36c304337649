// termview: opens a terminal view on a recorded byte stream, or saves a picture of it
// with --screenshot (works without a display under QT_QPA_PLATFORM=offscreen).
#include "view/TerminalFont.h"
#include "view/TerminalView.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QHBoxLayout>
#include <QPixmap>
#include <QScrollBar>
#include <cstdio>

using namespace korvane;

namespace {

// Received data arrives in pieces of this size, like a network read.
constexpr qsizetype ChunkSize = 4096;

// Writes the message to stderr after the program name and returns exit status 2, so main can end
// with return Fail(...).
int Fail(const QString& message) {
    std::fprintf(stderr, "termview: %s\n", qPrintable(message));
    return 2;
}

// An option that was not given leaves value at its default and counts as success; a given one must
// parse as an int in [low, high], both ends included, or the result is false and value stays
// unchanged. Example: --rows 0 against low 1 fails, while --rows 30 sets rows to 30.
bool ReadSize(const QCommandLineParser& args, const QString& name, int low, int high, int& value) {
    if (!args.isSet(name)) return true;
    bool ok = false;
    const int v = args.value(name).toInt(&ok);
    if (!ok || v < low || v > high) return false;
    value = v;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("termview"));
    QCommandLineParser args;
    args.setApplicationDescription(
        QStringLiteral("Shows a recorded byte stream in the terminal view."));
    args.addHelpOption();
    args.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("the byte stream"));
    args.addOption(
        {QStringLiteral("cols"), QStringLiteral("terminal columns (80)"), QStringLiteral("N")});
    args.addOption(
        {QStringLiteral("rows"), QStringLiteral("terminal rows (25)"), QStringLiteral("N")});
    args.addOption({QStringLiteral("font"), QStringLiteral("font family"), QStringLiteral("NAME"),
                    QStringLiteral("DejaVu Sans Mono")});
    args.addOption(
        {QStringLiteral("size"), QStringLiteral("font size in points (11)"), QStringLiteral("PT")});
    args.addOption({QStringLiteral("scroll"), QStringLiteral("scroll position (0 or below)"),
                    QStringLiteral("ROW")});
    args.addOption({QStringLiteral("cursor"), QStringLiteral("draw the cursor")});
    args.addOption({QStringLiteral("screenshot"), QStringLiteral("save a PNG and exit"),
                    QStringLiteral("FILE.png")});
    // process() handles --help and unknown options by printing and exiting before any of the
    // checks below.
    args.process(app);

    // Columns and rows default to the screen buffer's constants, the font to 11 points, and the
    // scroll position to 0.
    int columns = TScreenBuffer::DefaultColumns, rows = TScreenBuffer::DefaultRows;
    int size = 11, scroll = 0;
    constexpr int MaxFontSize = 72;
    if (!ReadSize(args, QStringLiteral("cols"), 1, TScreenBuffer::MaxSize, columns) ||
        !ReadSize(args, QStringLiteral("rows"), 1, TScreenBuffer::MaxSize, rows))
        return Fail(QStringLiteral("--cols and --rows need a number from 1 to %1")
                        .arg(TScreenBuffer::MaxSize));
    if (!ReadSize(args, QStringLiteral("size"), 1, MaxFontSize, size))
        return Fail(QStringLiteral("--size needs a number from 1 to %1").arg(MaxFontSize));
    // Only zero or negative positions are accepted, bounded below by a multiple of the buffer's
    // maximum size.
    if (!ReadSize(args, QStringLiteral("scroll"), -TScreenBuffer::MaxSize * 1000, 0, scroll))
        return Fail(QStringLiteral("--scroll needs a number of 0 or below"));
    // The option checks come first, so a bad option is reported before a missing or extra FILE.
    if (args.positionalArguments().size() != 1)
        return Fail(QStringLiteral("give one FILE (see --help)"));

    QFile file(args.positionalArguments().first());
    if (!file.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("cannot open %1: %2").arg(file.fileName(), file.errorString()));
    // The whole file is read at once; an empty file leaves data empty and the feeding loop never
    // runs.
    const QByteArray data = file.readAll();

    QWidget window;
    auto* view = new TTerminalView(&window);
    auto* bar = new QScrollBar(Qt::Vertical, &window);
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view, 1);
    layout->addWidget(bar);
    view->SetFont(args.value(QStringLiteral("font")), size, 1);
    view->SetDefaultBg(7);
    view->SetDefaultFg(0);
    view->SetScrollBar(bar);
    // The buffer gets its size before any data is written, so the stream is laid out at the
    // requested width.
    view->ScreenBuffer->Resize(columns, rows);
    // Feeds the data in ChunkSize pieces; mid() returns whatever is left at the end, so 10000
    // bytes go in as 4096, 4096 and 1808.
    for (qsizetype at = 0; at < data.size(); at += ChunkSize) {
        const QByteArray chunk = data.mid(at, ChunkSize);
        view->WriteText(std::string_view(chunk.constData(), size_t(chunk.size())));
    }
    view->CursorOn = args.isSet(QStringLiteral("cursor"));
    constexpr int Margins = 2 * TTerminalPainter::Margin;
    const QSize cell = view->CellSize();
    // The view is fixed to exactly columns by rows cells plus a margin on each side: 80 columns of
    // 9-pixel cells are 720 pixels plus Margins.
    view->setFixedSize(columns * cell.width() + Margins, rows * cell.height() + Margins);
    // Set last, after the content is written and the size fixed, so the position applies to the
    // final scrollback.
    view->SetScrollPosition(scroll);

    if (args.isSet(QStringLiteral("screenshot"))) {
        // The window is never shown in this branch, so adjustSize gives it its layout size before
        // grab() renders it.
        window.adjustSize();
        const QString path = args.value(QStringLiteral("screenshot"));
        // A PNG that cannot be written ends the program with status 2 like the other failures.
        if (!window.grab().save(path, "PNG"))
            return Fail(QStringLiteral("cannot write %1").arg(path));
        return 0;
    }
    window.setWindowTitle(file.fileName());
    window.show();
    // Keyboard input goes to the terminal view rather than the scroll bar.
    view->setFocus();
    return app.exec();
}
