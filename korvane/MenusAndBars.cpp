/*
 * Builds the main window's menus, tool bar, snippets bar, status bar and two pop-up menus in one
 * pass, and hands every action and widget back in a TBars value so the window can connect the
 * commands afterwards. Menu entries come from Add and AddCheck. Each large tool bar button is its
 * own action that triggers a menu action and follows that action's enabled state, so enabling or
 * disabling the menu entry is enough for both. The terminal pop-up forwards Copy, Paste and Find
 * the same way. ApplyBarLook works on the tool buttons the bars already hold, so it runs after
 * BuildMenusAndBars.
 */
#include "korvane/MenusAndBars.h"

#include "korvane/QuickConnectField.h"

#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

namespace korvane {
namespace {

// Fixed width in pixels of the status bar's first panel; the second panel takes the rest of the
// bar through its stretch of 1.
constexpr int StatusPanelWidth = 150;
// Edge of the tool bar icons in pixels, one of the sizes ToolIcon supplies a file for, so the own
// drawing needs no scaling at this size.
constexpr int LargeIconSize = 32;

// An empty shortcut leaves the action without a key, so entries whose keys are set elsewhere, such
// as the Panes menu's, pass nothing here.
QAction* Add(QMenu* menu, const QString& text, const QKeySequence& shortcut = {}) {
    QAction* a = menu->addAction(text);
    if (!shortcut.isEmpty()) a->setShortcut(shortcut);
    return a;
}

// A checkable entry without a key; QAction starts unchecked, and the window sets the state it
// should show.
QAction* AddCheck(QMenu* menu, const QString& text) {
    QAction* a = menu->addAction(text);
    a->setCheckable(true);
    return a;
}

// The desktop theme's icon where it has one, else the program's own drawing.
QIcon ToolIcon(const QString& themeName) {
    // Four sizes of the same drawing, found under the theme name in the resource system; Qt picks
    // the one nearest the size asked for.
    QIcon own;
    for (int size : {24, 32, 48, 64})
        own.addFile(QStringLiteral(":/icons/actions/%1/%2.png").arg(size).arg(themeName));
    // fromTheme falls back to own when the current theme has no icon of that name.
    return QIcon::fromTheme(themeName, own);
}

// A large tool bar button with a caption that runs the menu entry's action.
void AddLarge(QToolBar* bar, const QString& caption, const QString& icon, QAction* runs) {
    QAction* a = bar->addAction(ToolIcon(icon), caption);
    // The name is "large " plus the caption, for example "large Copy", so each button can be found
    // by name.
    a->setObjectName("large " + caption);
    // Triggering the button triggers the menu action, so handlers connected to the menu action's
    // triggered signal serve both.
    QObject::connect(a, &QAction::triggered, runs, &QAction::trigger);
    QObject::connect(runs, &QAction::enabledChanged, a, &QAction::setEnabled);
    // enabledChanged only reports later changes, so the current state is copied once here; without
    // it a menu action disabled before this call would leave its button enabled.
    a->setEnabled(runs->isEnabled());
}

} // namespace

TBars BuildMenusAndBars(QMainWindow& w) {
    // Value-initialised, so every pointer is null until it is assigned below.
    TBars b{};
    // menuBar() creates the window's menu bar on first use; the menus appear left to right in the
    // order they are added below.
    QMenuBar* menu = w.menuBar();
    menu->setObjectName("Main Menu");

    QMenu* connections = menu->addMenu("Connections");
    b.Connect1 = Add(connections, "Connect...", QKeySequence("Alt+C"));
    b.NewLocalShell = Add(connections, "New local shell");
    b.Reconnect1 = Add(connections, "Reconnect");
    b.Disconnect1 = Add(connections, "Disconnect");
    connections->addSeparator();
    b.Exit1 = Add(connections, "Exit", QKeySequence("Alt+F4"));

    QMenu* edit = menu->addMenu("Edit");
    b.btn_copy = Add(edit, "Copy");
    b.btn_paste = Add(edit, "Paste");
    // The menu shows the first key of each; the second is the usual one of Linux terminals.
    b.btn_copy->setShortcuts({QKeySequence("Ctrl+Ins"), QKeySequence("Ctrl+Shift+C")});
    b.btn_paste->setShortcuts({QKeySequence("Shift+Ins"), QKeySequence("Ctrl+Shift+V")});
    edit->addSeparator();
    b.btn_select_all = Add(edit, "Select All", QKeySequence("Alt+A"));
    edit->addSeparator();
    b.btn_Find = Add(edit, "Find...", QKeySequence("Alt+F"));
    b.btn_FindNext = Add(edit, "Find next", QKeySequence("F3"));
    edit->addSeparator();
    b.btn_log = AddCheck(edit, "Capture to log file...");
    b.SaveScrollback = Add(edit, "Save Scrollback...");

    QMenu* view = menu->addMenu("View");
    b.btn_close_toolbar = AddCheck(view, "Toolbar");
    b.btn_close_snippets = AddCheck(view, "Snippets Bar");
    b.btn_close_curdir = AddCheck(view, "File View");
    b.btn_close_status = AddCheck(view, "Status Bar");
    b.btn_close_quickbar = AddCheck(view, "QuickType Bar");
    view->addSeparator();
    b.ZoomIn = Add(view, "Zoom In");
    // Two keys for Zoom In, so it works whether or not Shift is held on the key; the menu shows
    // Ctrl+=.
    b.ZoomIn->setShortcuts({QKeySequence("Ctrl+="), QKeySequence("Ctrl++")});
    b.ZoomOut = Add(view, "Zoom Out", QKeySequence("Ctrl+-"));
    b.ZoomReset = Add(view, "Normal Size", QKeySequence("Ctrl+0"));
    view->addSeparator();
    b.PreviousPrompt = Add(view, "Previous Prompt", QKeySequence("Ctrl+Shift+PgUp"));
    b.NextPrompt = Add(view, "Next Prompt", QKeySequence("Ctrl+Shift+PgDown"));

    // Their keys come from the settings (ApplyPaneKeys).
    b.PaneMenu = menu->addMenu("Panes");
    QMenu* panes = b.PaneMenu;
    b.SplitRight = Add(panes, "Split Right");
    b.SplitDown = Add(panes, "Split Down");
    b.SplitLocalShell = Add(panes, "Split Right with Local Shell");
    b.SplitSaved = Add(panes, "Split Right with Saved Connection...");
    b.SplitQuick = Add(panes, "Split Right with Quick Connect");
    panes->addSeparator();
    b.FocusLeft = Add(panes, "Focus Left");
    b.FocusRight = Add(panes, "Focus Right");
    b.FocusUp = Add(panes, "Focus Up");
    b.FocusDown = Add(panes, "Focus Down");
    QMenu* grow = panes->addMenu("Move Divider");
    b.GrowLeft = Add(grow, "Left");
    b.GrowRight = Add(grow, "Right");
    b.GrowUp = Add(grow, "Up");
    b.GrowDown = Add(grow, "Down");
    b.ZoomPane = AddCheck(panes, "Zoom Pane");
    b.ClosePane = Add(panes, "Close Pane");
    panes->addSeparator();
    b.Broadcast = AddCheck(panes, "Broadcast Input");
    b.BroadcastTo = Add(panes, "Broadcast To...");
    // The thirteen actions listed here; SplitLocalShell, SplitSaved, SplitQuick and BroadcastTo
    // are not among them.
    b.PaneKeys = {b.SplitRight, b.SplitDown, b.FocusLeft, b.FocusRight, b.FocusUp,
                  b.FocusDown,  b.GrowLeft,  b.GrowRight, b.GrowUp,     b.GrowDown,
                  b.ZoomPane,   b.ClosePane, b.Broadcast};

    QMenu* tools = menu->addMenu("Tools");
    b.Configuration1 = Add(tools, "Snippets...");
    b.btn_show_settings = Add(tools, "Settings...");

    QMenu* print = menu->addMenu("Print");
    b.btn_print_visible = Add(print, "Print Visible");
    b.btn_print_all = Add(print, "Print All");
    print->addSeparator();
    b.btn_print_setup = Add(print, "Print Setup");

    QMenu* help = menu->addMenu("Help");
    b.btn_help_topics = Add(help, "Help Topics");
    help->addSeparator();
    b.About1 = Add(help, "About");

    // The tool bar sits on the row below the menu bar, the snippets bar below it.
    b.Toolbar = new QToolBar("Toolbar", &w);
    b.Toolbar->setObjectName("Toolbar");
    // Not movable, so the rows below keep their order: tool bar, then the break, then the snippets
    // bar.
    b.Toolbar->setMovable(false);
    b.Toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b.Toolbar->setIconSize(QSize(LargeIconSize, LargeIconSize));
    // Hiding the toggle action keeps the bar out of the window's own bar menu; the View menu has
    // its own Toolbar entry.
    b.Toolbar->toggleViewAction()->setVisible(false);
    w.addToolBar(Qt::TopToolBarArea, b.Toolbar);
    AddLarge(b.Toolbar, "Connect", "network-connect", b.Connect1);
    AddLarge(b.Toolbar, "Local shell", "utilities-terminal", b.NewLocalShell);
    AddLarge(b.Toolbar, "Disconnect", "network-disconnect", b.Disconnect1);
    b.Toolbar->addSeparator();
    AddLarge(b.Toolbar, "Copy", "edit-copy", b.btn_copy);
    AddLarge(b.Toolbar, "Paste", "edit-paste", b.btn_paste);
    AddLarge(b.Toolbar, "Find", "edit-find", b.btn_Find);
    b.Toolbar->addSeparator();
    AddLarge(b.Toolbar, "Print Page", "document-print", b.btn_print_visible);
    AddLarge(b.Toolbar, "Print All", "printer", b.btn_print_all);
    b.Toolbar->addSeparator();
    AddLarge(b.Toolbar, "Snippets", "insert-text", b.Configuration1);
    AddLarge(b.Toolbar, "Settings", "preferences-system", b.btn_show_settings);
    AddLarge(b.Toolbar, "Help", "help-contents", b.btn_help_topics);
    b.Toolbar->addSeparator();
    // SFTP has no menu entry to forward to, so it is a plain action whose handler is connected to
    // this action itself.
    b.dxBarLargeButton12 = b.Toolbar->addAction(ToolIcon("folder-remote"), "SFTP");
    b.dxBarLargeButton12->setObjectName("large SFTP");
    b.Toolbar->addSeparator();
    // The quick connect field is a widget on the bar after the last separator, so it follows all
    // the buttons.
    b.QuickConnect = new TQuickConnectField(b.Toolbar);
    b.Toolbar->addWidget(b.QuickConnect);

    // The break must come after the tool bar and before the snippets bar, so that the snippets bar
    // starts a new row below instead of sitting beside it.
    w.addToolBarBreak(Qt::TopToolBarArea);
    b.SnippetsBar = new QToolBar("Snippets", &w);
    b.SnippetsBar->setObjectName("Snippets");
    b.SnippetsBar->setMovable(false);
    b.SnippetsBar->toggleViewAction()->setVisible(false);
    // Here the bar holds only this label.
    b.SnippetsLabel = new QLabel("Snippets:", b.SnippetsBar);
    b.SnippetsBar->addWidget(b.SnippetsLabel);
    w.addToolBar(Qt::TopToolBarArea, b.SnippetsBar);

    // Parented to the window, which then deletes it; nothing here shows it.
    b.TerminalPopup = new QMenu(&w);
    b.Copy1 = b.TerminalPopup->addAction("Copy");
    b.Paster1 = b.TerminalPopup->addAction("Paste");
    // A doubled ampersand shows one & in the text, since a single & marks the accelerator letter.
    b.CopyPaste1 = b.TerminalPopup->addAction("Copy&&Paste");
    b.Find1 = b.TerminalPopup->addAction("Find");
    b.TerminalPopup->addSeparator();
    b.SelectOutput1 = b.TerminalPopup->addAction("Select Command Output");
    b.CopyOutput1 = b.TerminalPopup->addAction("Copy Command Output");
    // Only Copy, Paste and Find forward to the Edit menu's actions; Copy&&Paste and the two
    // command output entries have no handler here.
    QObject::connect(b.Copy1, &QAction::triggered, b.btn_copy, &QAction::trigger);
    QObject::connect(b.Paster1, &QAction::triggered, b.btn_paste, &QAction::trigger);
    QObject::connect(b.Find1, &QAction::triggered, b.btn_Find, &QAction::trigger);

    b.TabPopup = new QMenu(&w);
    // None of the tab pop-up's entries forward to the menu bar's, not even Reconnect and
    // Disconnect, so each needs its own handler for the tab the pop-up was opened on.
    b.close1 = b.TabPopup->addAction("Close");
    b.Reconnect2 = b.TabPopup->addAction("Reconnect");
    b.Disconnect2 = b.TabPopup->addAction("Disconnect");
    b.TabPopup->addSeparator();
    b.Rename1 = b.TabPopup->addAction("Rename...");
    b.Duplicate1 = b.TabPopup->addAction("Duplicate");
    b.SaveAsConnection1 = b.TabPopup->addAction("Save as connection...");
    b.Tunnels1 = b.TabPopup->addAction("Tunnels...");
    b.TabPopup->addSeparator();
    b.CloseOthers1 = b.TabPopup->addAction("Close Others");
    b.CloseRight1 = b.TabPopup->addAction("Close Tabs to the Right");
    b.TabPopup->addSeparator();
    b.SplitRight2 = b.TabPopup->addAction("Split Right");
    b.SplitDown2 = b.TabPopup->addAction("Split Down");

    // statusBar() creates the window's status bar on first use.
    b.StatusBar1 = w.statusBar();
    b.StatusPanel0 = new QLabel("Status", b.StatusBar1);
    b.StatusPanel0->setFixedWidth(StatusPanelWidth);
    b.StatusPanel1 = new QLabel(b.StatusBar1);
    b.StatusBar1->addWidget(b.StatusPanel0);
    // A stretch of 1 gives the second panel all the width left after the first panel's fixed 150
    // pixels.
    b.StatusBar1->addWidget(b.StatusPanel1, 1);
    b.BroadcastPanel = new QLabel(b.StatusBar1);
    b.BroadcastPanel->setObjectName("broadcast");
    b.BroadcastPanel->setStyleSheet("color: #dc3c1e; font-weight: bold");
    // Hidden until broadcast input is turned on; as a permanent widget it stays at the right end,
    // where temporary messages do not cover it.
    b.BroadcastPanel->hide();
    b.StatusBar1->addPermanentWidget(b.BroadcastPanel);
    // Only pointers are returned; the window owns the widgets through their parents.
    return b;
}

void ApplyBarLook(TBars& bars, int interfaceKind) {
    // Only the two known kinds change anything; any other value returns at once and leaves the
    // buttons as they are.
    if (interfaceKind != 0 && interfaceKind != 1) return;
    const bool flat = interfaceKind == 1;
    for (QToolBar* bar : {bars.Toolbar, bars.SnippetsBar}) {
        // findChildren searches recursively, so buttons inside widgets placed on the bars change
        // too; auto-raise draws a button flat until the mouse is over it.
        for (QToolButton* button : bar->findChildren<QToolButton*>())
            button->setAutoRaise(flat);
    }
}

} // namespace korvane
