// The main window's menu bar, tool bar of large buttons, snippets bar, status bar and the
// two pop-up menus, with the View toggles and how the bar settings are applied.
#pragma once

#include <QAction>
#include <QPointer>

class QLabel;
class QMainWindow;
class QMenu;
class QStatusBar;
class QToolBar;

namespace korvane {

class TQuickConnectField;

struct TBars {
    // Connections
    QAction* Connect1;
    QAction* NewLocalShell;
    QAction* Reconnect1;
    QAction* Disconnect1;
    QAction* Exit1;
    // Edit
    QAction* btn_copy;
    QAction* btn_paste;
    QAction* btn_select_all;
    QAction* btn_Find;
    QAction* btn_FindNext;
    QAction* btn_log; // checkable
    QAction* SaveScrollback;
    // View, all checkable
    QAction* btn_close_toolbar;
    QAction* btn_close_snippets;
    QAction* btn_close_curdir;
    QAction* btn_close_status;
    QAction* btn_close_quickbar;
    // The current tab's font size, for this tab only; the keys never reach the host.
    QAction* ZoomIn;
    QAction* ZoomOut;
    QAction* ZoomReset;
    // The current tab's scrollback to the prompt above or below (the shell marks them).
    QAction* PreviousPrompt;
    QAction* NextPrompt;
    // Panes: the focused pane of the current tab. The keys (from the settings) are the
    // window's, never the host's.
    QMenu* PaneMenu;
    QAction* SplitRight;
    QAction* SplitDown;
    QAction* SplitLocalShell;
    QAction* SplitSaved;
    QAction* SplitQuick;
    QAction* FocusLeft;
    QAction* FocusRight;
    QAction* FocusUp;
    QAction* FocusDown;
    QAction* GrowLeft;
    QAction* GrowRight;
    QAction* GrowUp;
    QAction* GrowDown;
    QAction* ZoomPane;
    QAction* ClosePane;
    QAction* Broadcast;   // checkable
    QAction* BroadcastTo; // the checklist of panes
    // Every action above with a key, for the keyboard hook.
    QList<QAction*> PaneKeys;
    // Tools
    QAction* Configuration1; // "Snippets..."
    QAction* btn_show_settings;
    // Print
    QAction* btn_print_visible;
    QAction* btn_print_all;
    QAction* btn_print_setup;
    // Help
    QAction* btn_help_topics;
    QAction* About1;
    // The tool bar's own button
    QAction* dxBarLargeButton12; // "SFTP"
    TQuickConnectField* QuickConnect;

    QToolBar* Toolbar;
    QToolBar* SnippetsBar;
    QLabel* SnippetsLabel;
    QMenu* TerminalPopup;
    QAction* Copy1;
    QAction* Paster1;
    QAction* CopyPaste1;
    QAction* Find1;
    // The output of the command right-clicked, when the shell marks its prompts.
    QAction* SelectOutput1;
    QAction* CopyOutput1;
    QMenu* TabPopup;
    QAction* close1;
    QAction* Reconnect2;
    QAction* Disconnect2;
    QAction* Rename1;
    QAction* Duplicate1;
    QAction* SaveAsConnection1; // an unsaved tab's connection into conn.ini
    QAction* Tunnels1;          // the port forwards of an SSH tab's open connection
    QAction* CloseOthers1;
    QAction* CloseRight1;
    QAction* SplitRight2; // the tab menu's, for the tab it opened on
    QAction* SplitDown2;
    QStatusBar* StatusBar1;
    QLabel* StatusPanel0; // the engine state text
    QLabel* StatusPanel1;
    QLabel* BroadcastPanel; // shown while broadcast input is on
};

// Creates every menu, bar and pop-up menu on window; the commands are connected by the
// window itself.
TBars BuildMenusAndBars(QMainWindow& window);

// Interface_Kind 0: raised buttons, 1: flat buttons; other values leave the look.
void ApplyBarLook(TBars& bars, int interfaceKind);

} // namespace korvane
