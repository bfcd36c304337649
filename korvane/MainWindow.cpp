/*
 * Builds and runs the main window: the constructor reads the settings, saved connections and
 * snippets from the configuration folder, builds the bars, the File View and tab area and the
 * dialogs, and wires every command through Guard so that an error becomes a report, not an escaped
 * exception. Start-up is split in two steps: showEvent queues FormShow, which decides what opens
 * first and only then lets the tab state be written. Closing goes through closeEvent, which asks,
 * then SaveFiles writes placement, settings and the two lists, skipping a list whose file could
 * not be read. The application-wide event filter routes keys, focus, clicks and resizes.
 */
#include "korvane/MainWindow.h"

#include "config/ConfigFolder.h"
#include "config/FirstStart.h"
#include "dialogs/ColorSettingsDialog.h"
#include "dialogs/ConnectionManager.h"
#include "dialogs/ConnectionProperties.h"
#include "dialogs/KeyDialog.h"
#include "dialogs/SettingsDialog.h"
#include "korvane/ConfirmDialog.h"
#include "korvane/FileView.h"
#include "korvane/FindDialog.h"
#include "korvane/HelpAbout.h"
#include "korvane/InstanceSync.h"
#include "korvane/QuickConnectField.h"
#include "korvane/QuickTypeBar.h"
#include "korvane/SnippetRunner.h"
#include "korvane/StartArguments.h"
#include "korvane/Transfers.h"
#include "korvane/WindowPlacement.h"
#include "snippets/ExampleSnippets.h"
#include "ui/Prompts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {
namespace {

// Collects the family name of every installed font that Qt reports as fixed-pitch; the user
// configuration is built from this list.
std::vector<std::string> FixedPitchFamilies() {
    std::vector<std::string> names;
    for (const QString& family : QFontDatabase::families())
        if (QFontDatabase::isFixedPitch(family)) names.push_back(family.toStdString());
    return names;
}

} // namespace

TMainForm::TMainForm(std::string configFolder, std::vector<std::string> args)
    : Configuration(std::make_unique<TUserConfiguration>(FixedPitchFamilies())),
      ConfigFolder(std::move(configFolder)), Args(std::move(args)) {
    QCoreApplication::setApplicationVersion(QStringLiteral(KORVANE_VERSION));
    setWindowTitle("Korvane");
    ApplicationTitle = "Korvane";
    ProgramPath = QCoreApplication::applicationFilePath();
    resize(DesignedWidth, DesignedHeight);
    // A settings file that fails to load is reported and construction goes on with whatever the
    // configuration holds.
    Guard([&] { Configuration->LoadFromFile(SettingsPath()); });
    // Load returns false only when reading raised, and that flag later stops SaveFiles from
    // overwriting the file.
    ConnectionsReadable = Load([&] { ConnectionList.LoadFromFile(ConnectionsPath()); });
    // Seeding is tried only when conn.ini could be read, so an unreadable file is never treated as
    // a first start.
    FirstStart =
        ConnectionsReadable && SeedFirstStartConnections(ConnectionList, ConnectionsPath());

    // Order matters: the bars and client area must exist before the dialogs and ConnectCommands,
    // which connect to Bars, SBtn_DirClose, PageControl1 and FD1.
    Bars = BuildMenusAndBars(*this);
    BuildClientArea();
    FD1 = new TFindDialog(this);
    FormKey = new TFormKey(this);
    // The properties form holds a reference to FormKey, and FormConnection to the properties form,
    // so each is created after the one it uses.
    FormConnectionProps = new TFormConnectionProps(*FormKey, this);
    FormConnection = new TFormConnection(*Configuration, ConnectionList, ConnectionsPath(),
                                         *FormConnectionProps, this);
    FormConnection->AnnounceChange = [this] { AnnounceChange(); };
    FormColorSettings = new TFormColorSettings(this);
    FormSettings = new TFormSettings(*FormColorSettings, this);
    FormSettings->ConnectionNames = [this] {
        std::vector<std::string> names;
        for (int i = 0; i < ConnectionList.Count(); ++i)
            names.push_back(ConnectionList.Item(i)->Name);
        return names;
    };
    // Called when the settings dialog applies its values.
    FormSettings->ApplyCurrentPanel = [this] {
        // The font and terminal size go to the current panel only; the mouse
        // settings are the user's everywhere.
        for (TPC* panel : Connections.Items)
            if (panel) panel->ApplyMouseSettings();
        if (IsConnected()) CurrentPanel->ApplySettings();
    };
    FormSettings->ApplyBarSettings = [this] { ApplyBarSettings(); };
    FormSettings->AnnounceChange = [this] { AnnounceChange(); };
    Printer = std::make_unique<QPrinter>();
    ConnectCommands();
    // Applies the stored visibility of each bar and panel and checks the matching View actions,
    // now that the widgets exist.
    ApplyBarSettings();

    SnippetSystem = std::make_unique<TSnippetSystem>();
    // Same rule as for conn.ini: the examples are seeded only into a snippets file that could be
    // read.
    SnippetsReadable = Load([&] { SnippetSystem->LoadFromFile(SnippetsPath()); });
    if (SnippetsReadable) SeedExampleSnippets(*SnippetSystem, SnippetsPath());
    // Needs FileView from BuildClientArea and the snippets bar from BuildMenusAndBars.
    Snippets = new TSnippetRunner(*this, *SnippetSystem, *FileView, *Bars.SnippetsBar, this);
    Snippets->SnippetsFile = SnippetsPath();
    Snippets->ConfigFolder = ConfigFolder;
    Snippets->AnnounceChange = [this] { AnnounceChange(); };
    Transfers = new TTransfers(*this, *FileView, Bars.StatusBar1, this);
    Snippets->AddTransferItems = [this](QMenu& menu) { Transfers->AddMenuItems(menu); };
    connect(Bars.Configuration1, &QAction::triggered, this,
            [this] { Guard([this] { Snippets->Configuration1Click(); }); });
    // The bar's buttons make it taller than its label alone: the first size counts them.
    Snippets->RebuildSnippetsBar();
    // Runs after the snippets bar is rebuilt, because FirstStartSize adds the bar's size hint to
    // the first window height.
    PlaceOnStart();

    // Installed on the whole application, so key events of any widget pass eventFilter, and with
    // it OnAppKey, first.
    qApp->installEventFilter(this);
    // A change announced by another instance sharing the folder makes this one reread its files.
    Sync = new TInstanceSync(QString::fromStdString(ConfigFolder), this);
    connect(Sync, &TInstanceSync::UpdateReceived, this, &TMainForm::ReloadFiles);

    // Timer1 is only set up here; FormShow starts it after the start-up openings have run.
    Timer1.setInterval(StartTimerMs);
    connect(&Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
    LockBufferTimer.setInterval(LockBufferTimerMs);
    connect(&LockBufferTimer, &QTimer::timeout, this, &TMainForm::LockBufferTimerTimer);
    LockBufferTimer.start();
    // Single shot, so a burst of tab changes ends in one write, TabsStateDelayMs after the last
    // one.
    TabsStateTimer.setSingleShot(true);
    TabsStateTimer.setInterval(TabsStateDelayMs);
    connect(&TabsStateTimer, &QTimer::timeout, this, &TMainForm::SaveTabsState);
}

TMainForm::~TMainForm() {
    // Cleared first so that tabs torn down with the window do not overwrite the state saved on
    // close.
    TabsStateSettled = false; // the tabs going with the window are no change to keep
    // Removed before the children are destroyed, so no application event reaches the filter of a
    // window being dismantled.
    qApp->removeEventFilter(this);
    // The panels go with their sheets; the registry only forgets them.
    Connections.Items.clear();
}

// Each file lives directly in the configuration folder given at construction.
std::string TMainForm::SettingsPath() const {
    return JoinPath(ConfigFolder, "settings.ini");
}
std::string TMainForm::ConnectionsPath() const {
    return JoinPath(ConfigFolder, "conn.ini");
}
std::string TMainForm::SnippetsPath() const {
    return JoinPath(ConfigFolder, "snippets.ini");
}
std::string TMainForm::KnownHostsFile() const {
    return JoinPath(ConfigFolder, "known_hosts");
}

// Left of the splitter is the File View with its title row and close button, right are the tabs
// above the QuickType bar.
void TMainForm::BuildClientArea() {
    FileViewTabSplitter = new QSplitter(Qt::Horizontal, this);
    FileViewTabSplitter->setObjectName("FileViewTabSplitter");
    // Neither side can be dragged to zero width; hiding the File View goes through ShowFileView
    // instead.
    FileViewTabSplitter->setChildrenCollapsible(false);

    Pnl_Dir = new QWidget(FileViewTabSplitter);
    Pnl_Dir->setObjectName("Pnl_Dir");
    auto* title = new QHBoxLayout;
    title->addWidget(new QLabel("File View:", Pnl_Dir), 1);
    SBtn_DirClose = new QToolButton(Pnl_Dir);
    SBtn_DirClose->setText("x");
    SBtn_DirClose->setAutoRaise(true);
    title->addWidget(SBtn_DirClose);
    FileView = new TFileView(*this, Pnl_Dir);
    auto* dirLayout = new QVBoxLayout(Pnl_Dir);
    dirLayout->setContentsMargins(2, 2, 2, 2);
    dirLayout->addLayout(title);
    dirLayout->addWidget(FileView, 1);

    auto* panel2 = new QWidget(FileViewTabSplitter);
    panel2->setObjectName("Panel2");
    PageControl1 = new QTabWidget(panel2);
    PageControl1->setObjectName("PageControl1");
    PageControl1->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    // Tabs are found by their sheets' tags, never by position: moving one is safe.
    PageControl1->setMovable(true);
    // Filtered so the Resize case of eventFilter can tell the panels after the tab area changed
    // size.
    PageControl1->installEventFilter(this);
    pnl_quicktype = new TQuickTypeBar(panel2);
    auto* rightLayout = new QVBoxLayout(panel2);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    rightLayout->addWidget(PageControl1, 1);
    rightLayout->addWidget(pnl_quicktype);

    FileViewTabSplitter->addWidget(Pnl_Dir);
    FileViewTabSplitter->addWidget(panel2);
    // Stretch only on the tab side: when the window grows, the File View keeps its width and the
    // terminal gets the rest.
    FileViewTabSplitter->setStretchFactor(1, 1);
    setCentralWidget(FileViewTabSplitter);
}

// Example: FileViewWidth 200, handle 5, an 8-pixel 'W' (640 for 80 columns), scroll bar 16 and
// frame width 1 (frame 6) give a width of 867.
QSize TMainForm::FirstStartSize() const {
    constexpr int Columns = 80, Rows = 24;
    const QFontMetrics cell(
        QFont(QString::fromStdString(Configuration->FontName), Configuration->FontSize));
    // Twice the style's frame width plus a margin of 4 pixels.
    const int frame = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 4;
    const int width = Configuration->FileViewWidth + FileViewTabSplitter->handleWidth() +
                      Columns * cell.horizontalAdvance(QLatin1Char('W')) +
                      style()->pixelMetric(QStyle::PM_ScrollBarExtent) + frame;
    // The height stacks 24 text lines, the tab bar, the QuickType bar, the frame, menu and status
    // bars, and both tool bars added below.
    int height = Rows * cell.lineSpacing() + PageControl1->tabBar()->sizeHint().height() +
                 pnl_quicktype->sizeHint().height() + frame + menuBar()->sizeHint().height() +
                 statusBar()->sizeHint().height();
    for (QToolBar* bar : {Bars.Toolbar, Bars.SnippetsBar})
        height += bar->sizeHint().height();
    return {width, height};
}

// A size of zero or less in the settings means no window was saved yet.
void TMainForm::PlaceOnStart() {
    QScreen* primary = QGuiApplication::primaryScreen();
    // Without a primary screen a 1024x768 area at the origin is assumed.
    const QRect available = primary ? primary->availableGeometry() : QRect(0, 0, 1024, 768);
    const TUserConfiguration& c = *Configuration;
    if (c.Size_X <= 0 || c.Size_Y <= 0) {
        setGeometry(FirstPlacement(FirstStartSize(), available));
        // The frame size, including the window decorations, is known only once shown, so showEvent
        // checks it then.
        FitFrameWhenShown = true;
    } else {
        QList<QRect> screens;
        for (QScreen* screen : QGuiApplication::screens())
            screens.append(screen->availableGeometry());
        const QRect stored(c.Pos_X, c.Pos_Y, c.Size_X, c.Size_Y);
        // No stored position yet: keep the size and let the desktop place it.
        if (c.Pos_X == -1 && c.Pos_Y == -1)
            resize(stored.size());
        else
            setGeometry(KeptOnScreen(stored, screens, available));
    }
    // Added on top of the normal geometry just set, so un-maximising returns to that placement.
    if (c.Maximize_OnStart) setWindowState(windowState() | Qt::WindowMaximized);
}

// Frame geometry includes the decorations while setGeometry takes the client area, so the border
// is subtracted and the offset added back. Example: frame at (0,0), client at (8,31), placed at
// (100,50): the client goes to (108,81).
void TMainForm::FitFrameOnScreen() {
    QScreen* shownOn = screen();
    if (shownOn == nullptr) return;
    const QRect available = shownOn->availableGeometry();
    const QRect frame = frameGeometry();
    // Nothing moves when the whole frame already fits on the screen it was shown on.
    if (available.contains(frame)) return;
    const QSize border = frame.size() - size();
    const QRect placed = FirstPlacement(frame.size(), available);
    // The client size never drops below the minimum size hint, even if the frame then still
    // overflows.
    const QSize inner = (placed.size() - border).expandedTo(minimumSizeHint());
    setGeometry(QRect(placed.topLeft() + (geometry().topLeft() - frame.topLeft()), inner));
}

void TMainForm::ConnectCommands() {
    // Wraps each member handler in Guard, so an exception from a menu command is reported instead
    // of leaving the Qt slot.
    auto on = [this](QAction* action, void (TMainForm::*handler)()) {
        connect(action, &QAction::triggered, this,
                [this, handler] { Guard([this, handler] { (this->*handler)(); }); });
    };
    on(Bars.Connect1, &TMainForm::Connect1Click);
    on(Bars.NewLocalShell, &TMainForm::OpenLocalShell);
    on(Bars.Reconnect1, &TMainForm::Reconnect1Click);
    on(Bars.Disconnect1, &TMainForm::Disconnect1Click);
    // Exit closes the window, so it passes through closeEvent and its question like any other
    // close.
    connect(Bars.Exit1, &QAction::triggered, this, &QWidget::close);
    on(Bars.btn_copy, &TMainForm::btn_copyClick);
    on(Bars.btn_paste, &TMainForm::btn_pasteClick);
    on(Bars.CopyPaste1, &TMainForm::CopyAndPaste);
    on(Bars.btn_select_all, &TMainForm::btn_select_allClick);
    connect(Bars.btn_Find, &QAction::triggered, this, [this] {
        FD1->show();
        FD1->raise();
    });
    on(Bars.btn_FindNext, &TMainForm::btn_FindNextClick);
    on(Bars.btn_log, &TMainForm::btn_logClick);
    on(Bars.SaveScrollback, &TMainForm::SaveScrollbackClick);
    // The View toggles flip the current visibility; the Set...Shown methods also store it in the
    // settings and keep the action checked.
    connect(Bars.btn_close_toolbar, &QAction::triggered, this,
            [this] { SetToolbarShown(Bars.Toolbar->isHidden()); });
    connect(Bars.btn_close_snippets, &QAction::triggered, this,
            [this] { SetSnippetsBarShown(Bars.SnippetsBar->isHidden()); });
    connect(Bars.btn_close_curdir, &QAction::triggered, this,
            [this] { ShowFileView(Pnl_Dir->isHidden()); });
    connect(SBtn_DirClose, &QToolButton::clicked, this, [this] { ShowFileView(false); });
    connect(Bars.btn_close_status, &QAction::triggered, this,
            [this] { SetStatusBarShown(Bars.StatusBar1->isHidden()); });
    connect(Bars.btn_close_quickbar, &QAction::triggered, this,
            [this] { SetQuickBarShown(pnl_quicktype->isHidden()); });
    on(Bars.btn_show_settings, &TMainForm::btn_show_settingsClick);
    connect(Bars.btn_print_visible, &QAction::triggered, this,
            [this] { Guard([this] { PrintRows(false); }); });
    connect(Bars.btn_print_all, &QAction::triggered, this,
            [this] { Guard([this] { PrintRows(true); }); });
    on(Bars.btn_print_setup, &TMainForm::btn_print_setupClick);
    on(Bars.btn_help_topics, &TMainForm::btn_help_topicsClick);
    connect(Bars.About1, &QAction::triggered, this, [this] {
        TAboutBox about(this);
        TPrompts::Exec(about);
    });
    on(Bars.dxBarLargeButton12, &TMainForm::dxBarLargeButton12Click);
    on(Bars.close1, &TMainForm::close1Click);
    on(Bars.Reconnect2, &TMainForm::Reconnect1Click);
    on(Bars.Disconnect2, &TMainForm::Disconnect1Click);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { ActivateTab(); });
    // A tab dragged to a new place changes the restore state's order, so it is saved like any
    // other change.
    connect(PageControl1->tabBar(), &QTabBar::tabMoved, this, &TMainForm::TabsChanged);
    ConnectTabCommands();
    ConnectPaneCommands();
    connect(PageControl1->tabBar(), &QWidget::customContextMenuRequested, this,
            &TMainForm::ShowTabPopup);
    connect(pnl_quicktype->SendButton, &QPushButton::clicked, this,
            [this] { Guard([this] { SendButtonClick(); }); });
    // FindShown follows the Find dialog's own shown and closed signals.
    connect(FD1, &TFindDialog::Shown, this, [this] { FindShown = true; });
    connect(FD1, &TFindDialog::Closed, this, [this] { FindShown = false; });
    connect(FD1, &TFindDialog::Find, this, [this] { FD1Find(); });
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Shown keeps the start-up work to the first show; later shows, such as after minimising, only
    // run the base handler.
    if (Shown) return;
    Shown = true;
    if (FitFrameWhenShown) FitFrameOnScreen();
    // Opening may show the login prompt: not from inside the show event.
    QMetaObject::invokeMethod(
        this, [this] { FormShow(); }, Qt::QueuedConnection);
}

// NothingOpened starts true and each path that opens something clears it; it decides both the
// fallbacks below and whether Timer1 later opens the connection dialog.
void TMainForm::FormShow() {
    NothingOpened = true;
    Snippets->RebuildSnippetsBar();
    // The count is read once, before any opening, and bounds the -c argument and AutoConnect_To.
    const int count = ConnectionList.Count();
    // A start that names what to open (a second instance's -c) restores nothing.
    if (Args.empty() && RestoreTabs()) NothingOpened = false;
    if (LocalShellArgument(Args)) {
        Guard([&] { OpenLocalShell(); });
        NothingOpened = false;
    }
    if (auto n = ConnectArgument(Args, count)) OpenAtStart(*n);
    // Only on a first start with nothing else opened, index 0 being the connection just seeded
    // into the new list.
    if (NothingOpened && FirstStart) OpenAtStart(0); // the local shell it was given
    if (NothingOpened) {
        if (auto n = InRange(Configuration->AutoConnect_To, count)) OpenAtStart(*n);
    }
    // Example: 900 pixels in total and FileViewWidth 200 give sizes {200, 700}; a File View wider
    // than the total leaves the tabs 0.
    QList<int> sizes = FileViewTabSplitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    FileViewTabSplitter->setSizes(
        {Configuration->FileViewWidth, std::max(0, total - Configuration->FileViewWidth)});
    Timer1.start();
    // From here on tab changes may be written; the call writes the state that start-up produced.
    TabsStateSettled = true;
    TabsChanged();
}

void TMainForm::OpenAtStart(int index) {
    // Errors while opening at start are swallowed: the user sees the tab as it is.
    try {
        OpenInNewTab(index);
    } catch (const std::exception&) {
    }
    NothingOpened = false;
    FormConnection->LastSelected = index;
}

// Fires once: the timer stops itself, and NothingOpened is cleared before the dialog opens so it
// is never offered twice.
void TMainForm::Timer1Timer() {
    Timer1.stop();
    if (!NothingOpened) return;
    NothingOpened = false;
    Guard([&] { Connect1Click(); });
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // A refused close leaves the window and every connection as they were.
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // Saving happens before the Find dialog closes and before the event is accepted.
    SaveFiles();
    FD1->close();
    event->accept();
}

bool TMainForm::FormCloseQuery() {
    // The question is passed as a callback; ConfirmWithDontAsk gets the warning setting and
    // whether a panel is connected, and the dialog also offers to stop asking.
    return ConfirmWithDontAsk(Configuration->MainFormCloseWarning, IsConnected(), [this] {
        return AskWithDontAsk(this, DisconnectCaption,
                              "Are you sure you want to close all connections?");
    });
}

void TMainForm::SaveFiles() {
    // The Saved flag makes a second call, during the same shutdown, a no-op.
    if (Saved) return;
    Saved = true;
    SaveTabsState();
    SaveScrollbacks();
    TUserConfiguration& c = *Configuration;
    c.Maximize_OnStart = isMaximized();
    // A maximised window keeps the placement it returns to.
    const QRect normal = isMaximized() ? normalGeometry() : QRect(pos(), size());
    c.Pos_X = normal.x();
    c.Pos_Y = normal.y();
    c.Size_X = normal.width();
    c.Size_Y = normal.height();
    // FormDestroy runs before LastSelected is read, so whatever it stores there is what the
    // settings keep.
    FormConnection->FormDestroy();
    c.Last_connection = FormConnection->LastSelected;
    // A hidden File View keeps its earlier width rather than storing the hidden panel's size.
    if (!Pnl_Dir->isHidden()) c.FileViewWidth = Pnl_Dir->width();
    Guard([&] { c.SaveToFile(SettingsPath()); });
    // A file that exists but could not be read is not overwritten with what is
    // left in memory: that would destroy the user's saved connections or snippets.
    if (SnippetsReadable) Guard([&] { SnippetSystem->SaveToFile(SnippetsPath()); });
    if (ConnectionsReadable) Guard([&] { ConnectionList.SaveToFile(ConnectionsPath()); });
}

void TMainForm::AnnounceChange() {
    Sync->AnnounceChange();
}

void TMainForm::ReloadFiles() {
    // A successful reread makes a file writable again; a failed one leaves the flag as it was.
    if (Load([&] { SnippetSystem->LoadFromFile(SnippetsPath()); })) SnippetsReadable = true;
    Snippets->SnippetsReloaded();
    // Settings are reloaded before being applied to the panels and bars, and the settings dialog
    // is refreshed only while it is open.
    Guard([&] { Configuration->LoadFromFile(SettingsPath()); });
    Bars.QuickConnect->SetHistory(Configuration->QuickConnectHistory);
    ApplySettingsToAll();
    ApplyBarSettings();
    if (FormSettings->isVisible()) FormSettings->LoadFromConfiguration(*Configuration);
    if (Load([&] { ConnectionList.LoadFromFile(ConnectionsPath()); })) ConnectionsReadable = true;
    if (FormConnection->isVisible()) FormConnection->ReloadView();
}

void TMainForm::ReportError(const QString& text) {
    TPrompts::Error(this, "Korvane", text);
}

// Each panel is guarded on its own, so one failing panel does not stop the rest from getting the
// settings.
void TMainForm::ApplySettingsToAll() {
    for (TPC* panel : Connections.Items)
        if (panel) Guard([&] { panel->ApplySettings(); });
}

void TMainForm::ApplyBarSettings() {
    const TUserConfiguration& c = *Configuration;
    // Order within: the look first, then each bar's visibility, then the host title and pane keys
    // that depend on the settings just applied.
    ApplyBarLook(Bars, c.Interface_Kind);
    pnl_quicktype->PasteMiddle = c.PasteMiddle;
    SetToolbarShown(c.Show_toolbar);
    SetSnippetsBarShown(c.Show_SnippetsBar);
    ShowFileView(c.Show_DirTab);
    SetQuickBarShown(c.Show_QuickBar);
    SetStatusBarShown(c.Show_StatusBar);
    ShowHostTitle();
    ApplyPaneKeys();
}

void TMainForm::SetToolbarShown(bool show) {
    Bars.Toolbar->setVisible(show);
    Configuration->Show_toolbar = show;
    Bars.btn_close_toolbar->setChecked(show);
}

void TMainForm::SetSnippetsBarShown(bool show) {
    Bars.SnippetsBar->setVisible(show);
    Configuration->Show_SnippetsBar = show;
    Bars.btn_close_snippets->setChecked(show);
}

// Unlike the bar toggles, this one is also reached from the File View's own close button.
void TMainForm::ShowFileView(bool show) {
    // The splitter's handle goes with the panel.
    Pnl_Dir->setVisible(show);
    Configuration->Show_DirTab = show;
    Bars.btn_close_curdir->setChecked(show);
}

void TMainForm::SetStatusBarShown(bool show) {
    Bars.StatusBar1->setVisible(show);
    Configuration->Show_StatusBar = show;
    Bars.btn_close_status->setChecked(show);
}

void TMainForm::SetQuickBarShown(bool show) {
    pnl_quicktype->setVisible(show);
    Configuration->Show_QuickBar = show;
    Bars.btn_close_quickbar->setChecked(show);
}

// isHidden, not isVisible: the panel counts as shown even while the window itself is not yet
// visible.
bool TMainForm::FileViewVisible() const {
    return !Pnl_Dir->isHidden();
}

void TMainForm::ShowStateText(const QString& text) {
    // The panel has a fixed width: a longer text is shortened, its whole form a tooltip.
    QLabel* label = Bars.StatusPanel0;
    // Example: a 200-character text in a 150-pixel label is cut with an ellipsis and the full text
    // becomes the tooltip; a text that fits clears the tooltip.
    const QString shown =
        label->fontMetrics().elidedText(text, Qt::ElideRight, label->contentsRect().width());
    label->setText(shown);
    label->setToolTip(shown == text ? QString() : text);
}

void TMainForm::ShowStatusMessage(const QString& text) {
    // The message clears itself after StatusMessageMs, 15 seconds.
    statusBar()->showMessage(text, StatusMessageMs);
}

void TMainForm::PanelConnected(TPC& panel) {
    const QString name = TabName(&panel);
    // The caption puts the program name first, ApplicationTitle puts the tab name first.
    setWindowTitle("Korvane - " + name);
    ApplicationTitle = name + " - Korvane";
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        // ShortcutOverride comes before menu shortcuts see a key, so OnAppKey gets a chance to
        // claim the key for the terminal before an action can take it.
        return OnAppKey(watched, static_cast<QKeyEvent*>(event), false);
    case QEvent::ShortcutOverride:
        return OnAppKey(watched, static_cast<QKeyEvent*>(event), true);
    case QEvent::KeyRelease:
        return OnAppKeyRelease(watched, static_cast<QKeyEvent*>(event));
    case QEvent::WindowActivate:
        // After Qt gives the focus back to the widget that had it, or to the first one
        // in the chain when that is hidden: the File View's close button at the start.
        if (watched == this)
            QMetaObject::invokeMethod(
                this, [this] { FocusTerminalOnActivation(); }, Qt::QueuedConnection);
        // Only key events can be consumed; the others are watched and always passed on.
        return false;
    case QEvent::MouseButtonPress:
        PaneClicked(watched);
        return false;
    case QEvent::FocusIn:
        KeepFocusOnCurrentPane(watched);
        return false;
    // The resize is queued so that the panels are told only after the tab pages have their new
    // size.
    case QEvent::Resize:
        if (watched == PageControl1) // after the pages have their new size
            QMetaObject::invokeMethod(
                this,
                [this] {
                    for (TPC* panel : Connections.Items)
                        if (panel) Guard([&] { panel->WindowResized(); });
                },
                Qt::QueuedConnection);
        return false;
    default:
        return false;
    }
}

} // namespace korvane
