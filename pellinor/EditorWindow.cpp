/*
 * The editor's main window: a Scintilla control with menus, a tool bar and a status bar of text
 * and progress panels, whose actions drive clipboard, undo, search and replace, font, colour,
 * line-end choice and reopening in another encoding. The constructor builds the editor, then the
 * actions, then the menus, then the status bar, and only then reads the settings file. Text
 * arrives as bytes through LoadText, is decoded and shown with LoadingText set so the load does
 * not count as an edit, and FileBytes gives either the original bytes or the text re-encoded with
 * the chosen line ends. The enabled state of the Save action serves as the unsaved-changes flag
 * and drives the title's asterisk. Settings are written back when the window closes.
 */
#include "pellinor/EditorWindow.h"

#include "config/ConfigFolder.h"
#include "pellinor/EditorText.h"
#include "pellinor/SearchReplace.h"
#include "pellinor/StatusPanels.h"
#include "terminal/Encodings.h"
#include "ui/ElidedLabel.h"
#include "ui/Prompts.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <Qsci/qsciscintilla.h>
#include <cmath>

namespace korvane {
namespace {

constexpr int kTabWidth = 4;
constexpr int kStatusPanel0Width = 350;
constexpr int kStatusPanel0Least = 60; // narrower shows no whole word: the panel goes
constexpr int kStatusPanel1Width = 175;
constexpr int kStatusPanel2Width = 200;
constexpr int kProgressBarMinWidth = 60; // still reads as a bar
// The widest text panel 1 is sized for in CreateStatusBar.
const QString kLongestProgress = QStringLiteral("File Transfer Progress: Completed!");
constexpr int kToolIconSize = 24;
constexpr int kDefaultFontHeight = 14; // pixels, when the file says 0
// Used to convert between pixel and point font sizes.
constexpr int kPointsPerInch = 72;

// Fonts tried when the configured face is not installed.
const char* const kFallbackFaces[] = {"DejaVu Sans Mono", "Liberation Mono", "Monospace"};

QString InstalledFace(const QString& face) {
    if (QFontDatabase::hasFamily(face)) return face;
    // The configured face wins; otherwise the first installed fallback, and finally the system's
    // fixed-width font.
    for (const char* fallback : kFallbackFaces)
        if (QFontDatabase::hasFamily(QString::fromLatin1(fallback)))
            return QString::fromLatin1(fallback);
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

// 0x00BBGGRR as the settings file keeps colours.
QColor ColorFromSetting(int value) {
    if (value < 0) return Qt::black; // a system colour index: the usual text colour
    // Example: 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

int SettingFromColor(const QColor& color) {
    // The inverse of ColorFromSetting; alpha is dropped and the top byte stays zero, so the result
    // is not negative.
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

// The desktop theme's icon where it has one, else the program's own drawing.
QIcon ActionIcon(const QString& themeName) {
    QIcon own;
    // The bundled drawing is registered in four sizes and used only when the theme has no icon of
    // that name.
    for (int size : {24, 32, 48, 64})
        own.addFile(QStringLiteral(":/icons/actions/%1/%2.png").arg(size).arg(themeName));
    return QIcon::fromTheme(themeName, own);
}

} // namespace

TForm1::TForm1(const std::string& configFolder, QWidget* parent)
    : QMainWindow(parent), SettingsPath(JoinPath(configFolder, kEditorSettingsFile)) {
    SynEdit1 = new QsciScintilla(this);
    setCentralWidget(SynEdit1);
    // The order matters: actions must exist before the menus and tool bar take them, and
    // CreateStatusBar hands LineEndsMenu to the status bar button.
    SetUpEditor();
    CreateActions();
    CreateMenusAndToolBar();
    CreateStatusBar();

    // Runs once the editor exists, because it sets the editor's font and colour.
    GetSettings();
    SynEdit1->setReadOnly(true); // writable once the file is downloaded
    // The starting point of the font dialog, taken after GetSettings applied the saved font.
    ChosenFont = SynEdit1->font();
    SearchReplace = std::make_unique<TSynSearchReplace>(*SynEdit1, this);
    UpdateEditActions();
    // "Save to server" is enabled exactly while there are unsaved changes.
    connect(actSave, &QAction::changed, this, &TForm1::UpdateTitle);
    SetCaption(QStringLiteral("Pellinor"));
}

TForm1::~TForm1() = default;

void TForm1::SetUpEditor() {
    SynEdit1->setUtf8(true);
    SynEdit1->setEolMode(QsciScintilla::EolUnix);
    SynEdit1->setMarginType(0, QsciScintilla::NumberMargin);
    SynEdit1->setMarginLineNumbers(0, true);
    SynEdit1->setMarginsFont(QFont(InstalledFace(QStringLiteral("Courier New"))));
    // The line-number margin is as wide as five digits.
    SynEdit1->setMarginWidth(0, QStringLiteral("00000"));
    SynEdit1->setMarginWidth(1, 0);
    // The gutter is the window's, not the text's: it follows a dark desktop palette.
    SynEdit1->setMarginsBackgroundColor(palette().color(QPalette::Window));
    SynEdit1->setMarginsForegroundColor(palette().color(QPalette::WindowText));
    SynEdit1->setTabWidth(kTabWidth);
    SynEdit1->setIndentationsUseTabs(false); // typed tabs become spaces
    SynEdit1->setTabIndents(true);
    SynEdit1->setBackspaceUnindents(true); // backspace removes a whole indentation step
    SynEdit1->setAutoIndent(true);
    SynEdit1->setEdgeMode(QsciScintilla::EdgeNone);
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTH, 1);
    // With a width of 1 and tracking on, the horizontal scroll range grows with the widest line
    // shown instead of starting wide.
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTHTRACKING, 1);
    // The filter intercepts the End key; see eventFilter.
    SynEdit1->installEventFilter(this);

    connect(SynEdit1, &QsciScintilla::textChanged, this, &TForm1::SynEdit1Change);
    connect(SynEdit1, &QsciScintilla::selectionChanged, this, &TForm1::UpdateEditActions);
    connect(SynEdit1, &QsciScintillaBase::SCN_CHARADDED, this, [this](int ch) {
        // Only a typed line break triggers trimming.
        if (ch != '\n' && ch != '\r') return;
        const long line =
            SynEdit1->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION,
                                    SynEdit1->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
        if (line > 0) TrimTrailingBlanks(*SynEdit1, line - 1); // the line just ended
    });
    connect(SynEdit1->verticalScrollBar(), &QScrollBar::sliderMoved, this, [this](int) {
        long top = SynEdit1->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
        // The first visible line is counted from 0, so one is added for the tip.
        QToolTip::showText(QCursor::pos(), QStringLiteral("Top Line: %1").arg(top + 1), SynEdit1);
    });
}

void TForm1::CreateActions() {
    auto make = [this](const QString& text, const QString& tip, const QIcon& icon,
                       const QKeySequence& key) {
        // Each action is owned by the window.
        auto* action = new QAction(icon, text, this);
        action->setIconText(tip);
        action->setToolTip(tip);
        if (!key.isEmpty()) action->setShortcut(key);
        return action;
    };
    actSave = make(QStringLiteral("Save to server"), QStringLiteral("Save to server"),
                   ActionIcon(QStringLiteral("document-save")), QKeySequence(Qt::CTRL | Qt::Key_S));
    // Disabled until an edit or a new line-end choice gives something to save.
    actSave->setEnabled(false);
    EditCut1 = make(QStringLiteral("Cu&t"), QStringLiteral("Cut"),
                    ActionIcon(QStringLiteral("edit-cut")), QKeySequence(Qt::CTRL | Qt::Key_X));
    EditCopy1 = make(QStringLiteral("&Copy"), QStringLiteral("Copy"),
                     ActionIcon(QStringLiteral("edit-copy")), QKeySequence(Qt::CTRL | Qt::Key_C));
    EditPaste1 = make(QStringLiteral("&Paste"), QStringLiteral("Paste"),
                      ActionIcon(QStringLiteral("edit-paste")), QKeySequence(Qt::CTRL | Qt::Key_V));
    EditSelectAll1 =
        make(QStringLiteral("Select &All"), QStringLiteral("Select All"),
             ActionIcon(QStringLiteral("edit-select-all")), QKeySequence(Qt::CTRL | Qt::Key_A));
    EditUndo1 = make(QStringLiteral("&Undo"), QStringLiteral("Undo"),
                     ActionIcon(QStringLiteral("edit-undo")), QKeySequence(Qt::CTRL | Qt::Key_Z));
    actRedo = make(QStringLiteral("&Redo"), QStringLiteral("Redo"),
                   ActionIcon(QStringLiteral("edit-redo")), QKeySequence(Qt::CTRL | Qt::Key_Y));
    actSearch = make(QStringLiteral("&Search"), QStringLiteral("Search"),
                     ActionIcon(QStringLiteral("edit-find")), QKeySequence(Qt::CTRL | Qt::Key_F));
    actSearchNext = make(QStringLiteral("S&earch Next"), QStringLiteral("Search Next"),
                         ActionIcon(QStringLiteral("go-down")), QKeySequence(Qt::Key_F3));
    actSearchPrev = make(QStringLiteral("Se&arch Previous"), QStringLiteral("Search Previous"),
                         ActionIcon(QStringLiteral("go-up")), QKeySequence());
    actSearchReplace =
        make(QStringLiteral("Replace"), QStringLiteral("Replace"),
             ActionIcon(QStringLiteral("edit-find-replace")), QKeySequence(Qt::CTRL | Qt::Key_R));
    FontEdit1 = make(QStringLiteral("Select &Font..."), QStringLiteral("Select Font"),
                     ActionIcon(QStringLiteral("preferences-desktop-font")), QKeySequence());

    connect(EditCut1, &QAction::triggered, SynEdit1, &QsciScintilla::cut);
    connect(EditCopy1, &QAction::triggered, SynEdit1, &QsciScintilla::copy);
    connect(EditPaste1, &QAction::triggered, SynEdit1, &QsciScintilla::paste);
    connect(EditSelectAll1, &QAction::triggered, SynEdit1, [this] { SynEdit1->selectAll(true); });
    connect(EditUndo1, &QAction::triggered, SynEdit1, &QsciScintilla::undo);
    connect(actRedo, &QAction::triggered, SynEdit1, &QsciScintilla::redo);
    connect(actSearch, &QAction::triggered, this, [this] { SearchReplace->Search(); });
    connect(actSearchNext, &QAction::triggered, this, [this] { SearchReplace->SearchNext(); });
    connect(actSearchPrev, &QAction::triggered, this, [this] { SearchReplace->SearchPrevious(); });
    connect(actSearchReplace, &QAction::triggered, this, [this] { SearchReplace->Replace(); });
    // Created without an icon, so it appears only in the menu, not on the tool bar.
    FontColor1 = make(QStringLiteral("Font &Colour..."), QStringLiteral("Font Colour"), QIcon(),
                      QKeySequence());
    connect(FontEdit1, &QAction::triggered, this, &TForm1::FontEdit1Execute);
    connect(FontColor1, &QAction::triggered, this, &TForm1::FontColor1Execute);

    // The group makes the three line-end choices exclusive.
    auto* lineEnds = new QActionGroup(this);
    auto lineEnd = [this, lineEnds](TLineEnd end) {
        auto* action = new QAction(LineEndCaption(end), lineEnds);
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, end] { SetLineEnd(end); });
        return action;
    };
    actLineEndLf = lineEnd(TLineEnd::Lf);
    actLineEndCrLf = lineEnd(TLineEnd::CrLf);
    actLineEndCr = lineEnd(TLineEnd::Cr);
    // ShowLineEnd later checks whichever line end the loaded file has.
    actLineEndLf->setChecked(true);
}

void TForm1::CreateMenusAndToolBar() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(actSave);
    ReopenMenu = file->addMenu(QStringLiteral("Reopen with encoding"));
    ReopenMenu->setEnabled(false); // until a file is loaded
    for (const std::string& name : AvailableEncodings()) {
        QAction* entry = ReopenMenu->addAction(QString::fromStdString(name));
        // The encoding name is captured by value for each entry.
        connect(entry, &QAction::triggered, this, [this, name] { ReopenWithEncoding(name); });
    }
    QMenu* edit = menuBar()->addMenu(QStringLiteral("E&dit"));
    for (QAction* a : {EditCut1, EditCopy1, EditPaste1, EditSelectAll1, EditUndo1, actRedo})
        edit->addAction(a);
    QMenu* search = menuBar()->addMenu(QStringLiteral("&Search"));
    for (QAction* a : {actSearch, actSearchNext, actSearchPrev, actSearchReplace})
        search->addAction(a);
    QMenu* format = menuBar()->addMenu(QStringLiteral("F&ormat"));
    format->addAction(FontEdit1);
    format->addAction(FontColor1);
    LineEndsMenu = format->addMenu(QStringLiteral("&Line ends"));
    LineEndsMenu->addActions({actLineEndLf, actLineEndCrLf, actLineEndCr});
    LineEndsMenu->setEnabled(false); // until a file is loaded

    QToolBar* bar = addToolBar(QStringLiteral("Tools"));
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->setMovable(false);
    bar->setIconSize(QSize(kToolIconSize, kToolIconSize));
    bar->addAction(actSave);
    bar->addSeparator();
    for (QAction* a : {EditCut1, EditCopy1, EditPaste1, EditUndo1, actRedo})
        bar->addAction(a);
    bar->addSeparator();
    for (QAction* a : {actSearch, actSearchNext, actSearchPrev, actSearchReplace})
        bar->addAction(a);
    bar->addSeparator();
    bar->addAction(FontEdit1);
}

void TForm1::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(false);
    auto* panels = new TStatusPanels(bar);
    StatusPanel0 = new TElidedLabel(Qt::ElideRight);
    // The percentage is what changes: the caption's start gives way.
    StatusPanel1 = new TElidedLabel(Qt::ElideLeft);
    StatusPanel1->SetWholeText(QStringLiteral("File Transfer Progress:"));
    StatusPanel1->setFrameShape(QFrame::NoFrame);
    // Room for the longest progress text in the user's font while the window has it; at
    // least the end of a percentage when not.
    const QFontMetrics metrics = StatusPanel1->fontMetrics();
    // The label's full width minus its text's width: the room its frame and padding take.
    const int margins =
        StatusPanel1->WholeWidth() - metrics.horizontalAdvance(StatusPanel1->WholeText());
    // At least kStatusPanel1Width, or the longest progress text plus one average character and the
    // margins when that is wider.
    const int captionWidth =
        std::max(kStatusPanel1Width, metrics.horizontalAdvance(kLongestProgress) +
                                         metrics.averageCharWidth() + margins);
    // The least width still shows an ellipsis, the colon and a full percentage.
    const int captionMinimum = metrics.horizontalAdvance(QStringLiteral("\u2026: 100%")) + margins;
    StatusPanel2 = new QWidget;
    // The progress bar fills panel 2 at every size through the layout.
    auto* layout = new QHBoxLayout(StatusPanel2);
    layout->setContentsMargins(0, 0, 0, 0);
    ProgressBar1 = new QProgressBar(StatusPanel2);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    layout->addWidget(ProgressBar1);
    panels->Add(StatusPanel0, kStatusPanel0Width, kStatusPanel0Least, true);
    panels->Add(StatusPanel1, captionWidth, captionMinimum, false);
    panels->Add(StatusPanel2, kStatusPanel2Width, kProgressBarMinWidth, false);
    // Stretch 1 lets the panels take the bar's spare width; the permanent widgets sit after them.
    bar->addWidget(panels, 1);
    StatusEncoding = new QLabel(bar);
    StatusEncoding->setObjectName(QStringLiteral("StatusEncoding"));
    bar->addPermanentWidget(StatusEncoding);
    StatusLineEnds = new QToolButton(bar);
    StatusLineEnds->setObjectName(QStringLiteral("StatusLineEnds"));
    StatusLineEnds->setAutoRaise(true);
    StatusLineEnds->setToolTip(QStringLiteral("Line ends"));
    StatusLineEnds->setPopupMode(QToolButton::InstantPopup);
    StatusLineEnds->setMenu(LineEndsMenu);
    StatusLineEnds->setVisible(false); // until a file is loaded
    bar->addPermanentWidget(StatusLineEnds);
}

void TForm1::GetSettings() {
    try {
        // Throws only when an existing file cannot be read; a missing file keeps the defaults.
        Settings.Load(SettingsPath);
    } catch (const std::exception& e) {
        // An unreadable file costs the saved look, not the session.
        Settings = TEditorSettings{};
        TPrompts::Error(this, kErrorCaption, QString::fromStdString(e.what()));
    }
    QFont font(InstalledFace(QString::fromStdString(Settings.FontFace)));
    font.setStyleHint(QFont::Monospace);
    // Example: -14 and 14 both give 14 pixels, and 0 gives kDefaultFontHeight, so the sign is
    // dropped here.
    int height = Settings.FontSize == 0 ? kDefaultFontHeight : std::abs(Settings.FontSize);
    font.setPixelSize(height);
    ApplyEditorFont(font);
    SynEdit1->setColor(ColorFromSetting(Settings.FontColor));

    // Example: the default -200 on a 1920 by 1080 primary screen gives a 1720 by 980 window.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    resize(ResolveWindowExtent(Settings.AppWidth, screen.width()),
           ResolveWindowExtent(Settings.AppHeight, screen.height()));
    move(Settings.Left, Settings.Top);
}

void TForm1::SaveSettings() {
    // Stored negative, which the settings file reads as a character height in pixels.
    Settings.FontSize = -FontHeightPixels();
    Settings.AppWidth = width();
    Settings.AppHeight = height();
    Settings.Top = y();
    Settings.Left = x();
    try {
        Settings.Save(SettingsPath);
    } catch (const std::exception& e) {
        // A failed save is reported and the close goes on.
        TPrompts::Error(this, kErrorCaption, QString::fromStdString(e.what()));
    }
}

void TForm1::ApplyEditorFont(const QFont& chosen) {
    // The editor control sizes text in points only.
    QFont font = chosen;
    if (font.pixelSize() > 0)
        font.setPointSizeF(font.pixelSize() * double(kPointsPerInch) / logicalDpiY());
    SynEdit1->setFont(font);
    // The gutter's numbers take the text's point size so they line up with its lines.
    QFont gutter(InstalledFace(QStringLiteral("Courier New")));
    gutter.setPointSizeF(font.pointSizeF());
    SynEdit1->setMarginsFont(gutter);
}

int TForm1::FontHeightPixels() const {
    const QFont font = SynEdit1->font();
    if (font.pixelSize() > 0) return font.pixelSize();
    // The inverse of ApplyEditorFont: 10.5 points at 96 dots per inch give 14 pixels.
    return static_cast<int>(std::lround(font.pointSizeF() * logicalDpiY() / kPointsPerInch));
}

void TForm1::FontEdit1Execute() {
    // The same function is handed to the dialog and run again on acceptance; only acceptance
    // updates ChosenFont.
    auto apply = [this](const QFont& font) {
        ApplyEditorFont(font);
        Settings.FontFace = font.family().toStdString();
    };
    if (auto font = TPrompts::Font(this, ChosenFont, false, apply)) {
        apply(*font);
        ChosenFont = *font;
    }
}

void TForm1::FontColor1Execute() {
    if (auto color = TPrompts::Color(this, SynEdit1->color())) {
        SynEdit1->setColor(*color);
        Settings.FontColor = SettingFromColor(*color); // written when the window closes
    }
}

void TForm1::LoadText(const QByteArray& bytes, const std::string& connectionEncoding) {
    // Kept so an unchanged file goes back byte for byte and so it can be decoded again in another
    // encoding.
    LoadedBytes = bytes;
    ShowFileText(DecodeFile(bytes, connectionEncoding));
}

void TForm1::ShowFileText(const TFileText& file) {
    Format = file;
    // While set, SynEdit1Change does not enable Save for the load's own text change.
    LoadingText = true;
    const bool wasReadOnly = SynEdit1->isReadOnly();
    // The control refuses changes while read-only, so it is lifted for the load and restored
    // afterwards.
    SynEdit1->setReadOnly(false);
    LoadDocumentBytes(*SynEdit1, file.Text.toUtf8());
    SynEdit1->setReadOnly(wasReadOnly);
    LoadingText = false;
    StatusEncoding->setText(EncodingCaption(Format));
    ReopenMenu->setEnabled(true);
    // Both hold the detected line end; FileBytes compares them to see whether the user changed it.
    LoadedLineEnds = LineEnds = DetectLineEnd(file.Text);
    ShowLineEnd();
    LineEndsMenu->setEnabled(true);
    StatusLineEnds->setVisible(true);
    UpdateEditActions();
}

void TForm1::SetLineEnd(TLineEnd end) {
    // Choosing the line end already in use leaves Save as it is.
    if (end != LineEnds) {
        LineEnds = end;
        actSave->setEnabled(true); // the file's bytes change
    }
    ShowLineEnd();
}

void TForm1::ShowLineEnd() {
    StatusLineEnds->setText(LineEndCaption(LineEnds));
    actLineEndLf->setChecked(LineEnds == TLineEnd::Lf);
    actLineEndCrLf->setChecked(LineEnds == TLineEnd::CrLf);
    actLineEndCr->setChecked(LineEnds == TLineEnd::Cr);
}

void TForm1::SetCaption(const QString& caption) {
    Caption = caption;
    UpdateTitle();
}

void TForm1::UpdateTitle() {
    setWindowTitle((actSave->isEnabled() ? QStringLiteral("*") : QString()) + Caption);
}

std::optional<QByteArray> TForm1::FileBytes() {
    // Example: with no edits and the loaded line end still chosen, the original bytes go back
    // without re-encoding.
    if (!SynEdit1->isModified() && LineEnds == LoadedLineEnds) return LoadedBytes;
    // Otherwise the text with the chosen line ends is encoded in the file's own encoding; no
    // result means some character cannot be stored there.
    if (auto bytes = EncodeFile(QString::fromUtf8(TextWithLineEnds()), Format)) return bytes;
    TPrompts::Error(this, kErrorCaption,
                    QStringLiteral("The text holds characters that %1 cannot store. Remove them "
                                   "or reopen the file in another encoding.")
                        .arg(QString::fromStdString(Format.Encoding)));
    return std::nullopt;
}

void TForm1::ReopenWithEncoding(const std::string& encoding) {
    // Decoding comes first, so an encoding that cannot read the file fails before the user is
    // asked anything.
    std::optional<TFileText> file = DecodeFileAs(LoadedBytes, encoding);
    if (!file) {
        TPrompts::Error(
            this, kErrorCaption,
            QStringLiteral("The file cannot be read as %1.").arg(QString::fromStdString(encoding)));
        return;
    }
    // Asks only when there are edits, with No as the default answer.
    if (SynEdit1->isModified() &&
        !TPrompts::Ask(this, QStringLiteral("Confirm"),
                       QStringLiteral("Reopening the file loses your changes. Reopen it?"),
                       QMessageBox::No))
        return;
    const bool edited = actSave->isEnabled();
    ShowFileText(*file);
    actSave->setEnabled(edited); // a save still due stays due
}

QByteArray TForm1::TextWithLineEnds() const {
    return DocumentWithLineEnds(*SynEdit1, LineEndBytes(LineEnds));
}

void TForm1::SetEditable(bool on) {
    SynEdit1->setReadOnly(!on);
    UpdateEditActions();
}

void TForm1::SetStatusText(int panel, const QString& text) {
    // Only panels 0 and 1 hold text; other numbers are ignored.
    if (panel == 0) StatusPanel0->SetWholeText(text);
    if (panel == 1) StatusPanel1->SetWholeText(text);
}

QString TForm1::StatusText(int panel) const {
    if (panel == 0) return StatusPanel0->WholeText();
    if (panel == 1) return StatusPanel1->WholeText();
    return {};
}

void TForm1::SynEdit1Change() {
    // A load only refreshes the action states.
    if (!LoadingText) actSave->setEnabled(true);
    UpdateEditActions();
}

void TForm1::UpdateEditActions() {
    const bool selected = SynEdit1->hasSelectedText();
    const bool writable = !SynEdit1->isReadOnly();
    // Cut needs a writable document; copy works in a read-only one.
    EditCut1->setEnabled(selected && writable);
    EditCopy1->setEnabled(selected);
    EditPaste1->setEnabled(writable);
    EditUndo1->setEnabled(writable && SynEdit1->isUndoAvailable());
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == SynEdit1 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is removed so the keypad's End acts like the main one.
        const auto mods = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_End && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
            MoveToEnhancedEnd(*SynEdit1, mods == Qt::ShiftModifier);
            // Returning true consumes the key, so the control's own End does not also run.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::CloseUnasked() {
    // Makes closeEvent skip CloseQuery.
    Unasked = true;
    close();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // A signal that comes while the close question is open closes unasked all the same.
    if (!Unasked && CloseQuery && !CloseQuery() && !Unasked) {
        event->ignore();
        return;
    }
    // Listeners hear of the close first; the settings are then written with the window's current
    // geometry.
    emit Closing();
    SaveSettings();
    event->accept();
}

} // namespace korvane
