// The main window: tabs of connection panels, the connection commands, the keyboard
// routing of the whole application, start-up, closing, and the files it keeps.
#pragma once

#include "config/SSHConnectionList.h"
#include "config/UserConfiguration.h"
#include "korvane/BroadcastSet.h"
#include "korvane/ConnectionPanel.h"
#include "korvane/Connections.h"
#include "korvane/MenusAndBars.h"
#include "korvane/PaneLayout.h"
#include "korvane/RestoreState.h"
#include "snippets/SnippetSystem.h"

#include <QMainWindow>
#include <QTimer>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QKeyEvent;
class QPrinter;
class QSplitter;
class QTabWidget;
class QToolButton;

namespace korvane {

class TFormColorSettings;
class TFormConnection;
class TFormConnectionProps;
class TFormKey;
class TFormSettings;
class TFileView;
class TFindDialog;
class TSnippetRunner;
class TTransfers;
class TInstanceSync;
class TQuickTypeBar;
class TPaneArea;

class TMainForm : public QMainWindow, public IPanelOwner {
    Q_OBJECT
public:
    static constexpr int StartTimerMs = 100;
    static constexpr int LockBufferTimerMs = 250;
    static constexpr int StatusMessageMs = 15000; // how long a refusal stays in the status bar
    static constexpr int DesignedWidth = 744, DesignedHeight = 542;

    // args: the command line without the program name and without --config-dir.
    TMainForm(std::string configFolder, std::vector<std::string> args);
    ~TMainForm() override;

    std::string SettingsPath() const;
    std::string ConnectionsPath() const;
    std::string SnippetsPath() const;

    // Tabs and commands
    void OpenInNewTab(int index);
    // A tab with a local shell that is not among the saved connections.
    void OpenLocalShell();
    void ActivateTab();
    void ShowTabPopup(const QPoint& pos);
    void CloseTab(QWidget* sheet);
    bool ConfirmDisconnect();
    void ApplySettingsToAll();
    void AnnounceChange();
    void ApplyBarSettings();
    void Connect1Click();
    void Disconnect1Click();
    void Reconnect1Click();
    void close1Click();
    void SendButtonClick();
    void LockBufferTimerTimer();
    void Timer1Timer();
    // The tool bar's quick connect field: opens what text names in a new tab, or says
    // in the status bar why it cannot.
    void QuickConnect(const QString& text, bool asPane = false);
    // The tab menu's commands beyond Close, each for the tab it was opened on.
    void RenameTab(QWidget* sheet);
    // An empty name gives the tab back the connection's.
    void SetTabName(QWidget* sheet, const QString& name);
    void DuplicateTab(QWidget* sheet);
    void SaveTabAsConnection(QWidget* sheet);
    void ShowTunnels(QWidget* sheet);
    void CloseOtherTabs(QWidget* sheet);
    void CloseTabsToTheRight(QWidget* sheet);
    // The current tab's font: steps of a point, 0 back to the settings' size.
    void ZoomCurrentTab(int steps);
    // What the tab shows: the user's name for it, else the connection's.
    QString TabName(const TPC* panel) const;
    TPC* PanelOfSheet(const QWidget* sheet) const;
    // Panes of the current tab. A new pane goes beside the focused one and takes the focus.
    // The same connection again (a saved one shared, else a copy):
    TPC* SplitPane(TPaneSplit split);
    TPC* SplitPaneWith(TPaneSplit split, std::shared_ptr<TSSHConnection> record,
                       int savedIndex = -1);
    void SplitWithSaved();
    // Saved connections opened together: tiled as panes of a new tab, or in tabs of their
    // own; the broadcast toggle then starts with them.
    void OpenSeveral(const std::vector<int>& indexes, bool asPanes);
    // Makes panel the current one: its tab is shown and the keys and commands go to it.
    void FocusPane(TPC* panel);
    void MovePaneFocus(TPaneDirection direction);
    void ResizePane(TPaneDirection direction);
    void ZoomPane();
    // The last pane of a tab closes the tab.
    void ClosePane(TPC* panel);
    TPaneArea* AreaOf(const QWidget* sheet) const;
    std::vector<TPC*> PanelsOfSheet(const QWidget* sheet) const;
    // Broadcast input: on for every pane of the current tab, or off.
    void ToggleBroadcast();
    // The checklist of every pane of every tab.
    void BroadcastTo();
    void SetBroadcast(const std::vector<int>& members);
    void LeaveBroadcast(TPC* panel);
    // The marks on the panes, the menu's check and the status bar's note.
    void ShowBroadcast();
    // The pane commands' keys from the settings; a key it cannot read keeps the default.
    void ApplyPaneKeys();
    // Connected, ready members besides the current panel, which get what it is sent.
    std::vector<TPC*> BroadcastReceivers() const override;
    TBroadcastSet Broadcast;
    // Panels opened together: the set the toggle broadcasts to from one of them.
    std::vector<int> BroadcastReady;

    // The tabs reopened at the next start (MainWindowRestore.cpp).
    std::string TabsStatePath() const;
    // The tabs and panes as they are now, as the state file keeps them.
    TRestoreState CurrentTabsState() const;
    // Something the state file keeps changed: it is written soon, once for a burst.
    void TabsChanged();
    // Writes the state file when it differs from what was last written.
    void SaveTabsState();
    // The user's name for the tab; "" when it shows the connection's.
    QString UserTabName(const QWidget* sheet) const;
    static constexpr int TabsStateDelayMs = 200;
    QTimer TabsStateTimer;

    // Reads all three files again after another instance saved one of them.
    void ReloadFiles();
    // The FormDestroy part: stores the placement and writes the three files.
    void SaveFiles();

    // Runs a command, turning an error it raises into the general error report.
    template <class F> void Guard(F&& command);
    // Guard for reading a file: false when it raised (the error was reported).
    template <class F> bool Load(F&& read);

    bool IsConnected() const;
    int TabCount() const;
    QWidget* SheetOfPanel(const TPC* panel) const;

    // IPanelOwner
    TUserConfiguration& Settings() override { return *Configuration; }
    TPC* Current() const override { return CurrentPanel; }
    bool CurrentConnected() const override { return IsConnected(); }
    void AppendPendingKey(char ch) override { PendingKeys += ch; }
    void PanelConnected(TPC& panel) override;
    void HostTitleChanged(TPC& panel) override;
    // The current panel's host title in the status bar, and in the caption when asked.
    void ShowHostTitle();
    void ShowStateText(const QString& text) override;
    void ShowStatusMessage(const QString& text) override;
    // The window size that holds an 80x24 terminal at the chosen font beside the File View.
    QSize FirstStartSize() const;
    bool FileViewVisible() const override;
    QWidget* DialogParent() override { return this; }
    std::string KnownHostsFile() const override;
    const TSSHConnectionList* SavedConnections() const override { return &ConnectionList; }
    void ShowTerminalPopup(const QPoint& globalPos) override;
    void ReportError(const QString& text) override;

    bool NothingOpened = false;
    std::string PendingKeys;
    std::unique_ptr<TSnippetSystem> SnippetSystem;
    std::unique_ptr<TUserConfiguration> Configuration;
    bool FindShown = false;
    TSSHConnectionList ConnectionList;
    TConnections Connections;
    TPC* CurrentPanel = nullptr;
    QString ApplicationTitle;
    bool HostTitleInCaption = false;
    // What "Connect..." starts as a second instance: this program.
    QString ProgramPath;

    TBars Bars;
    QTabWidget* PageControl1 = nullptr;
    QWidget* Pnl_Dir = nullptr;
    TFileView* FileView = nullptr;
    TSnippetRunner* Snippets = nullptr;
    TTransfers* Transfers = nullptr;
    QToolButton* SBtn_DirClose = nullptr;
    QSplitter* FileViewTabSplitter = nullptr;
    TQuickTypeBar* pnl_quicktype = nullptr;
    TFindDialog* FD1 = nullptr;
    TFormKey* FormKey = nullptr;
    TFormConnectionProps* FormConnectionProps = nullptr;
    TFormConnection* FormConnection = nullptr; // the connection manager
    TFormColorSettings* FormColorSettings = nullptr;
    TFormSettings* FormSettings = nullptr;
    TInstanceSync* Sync = nullptr;
    QTimer Timer1;
    QTimer LockBufferTimer;
    std::unique_ptr<QPrinter> Printer; // keeps the choices of "Print Setup" for the run

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildClientArea();
    void PlaceOnStart();
    void FitFrameOnScreen();
    void ConnectCommands();
    void FormShow();
    void OpenAtStart(int index);
    bool FormCloseQuery();
    void ShowPanel(TPC* panel);
    // Opens record in a new tab; failure holds what connecting raised. Without start the
    // panel waits for StartShownPanes.
    TPC* OpenTab(std::shared_ptr<TSSHConnection> record, std::exception_ptr& failure,
                 bool start = true);
    // At start: reopens the tabs of the state file, after asking when the settings say so.
    // False when none were opened.
    bool RestoreTabs();
    // Each pane's screen and scrollback for the state last written, when the setting asks.
    void SaveScrollbacks();
    void RestoreScrollbacks(const std::string& stateText, int tab, QWidget* sheet);
    // Returns the tab's sheet; nullptr when not even its first panel could be made.
    QWidget* RestoreTab(const TRestoredTab& tab);
    // The record a restored pane opens; nullptr for a saved connection that is gone.
    std::shared_ptr<TSSHConnection> RestoredRecord(const TRestoredPane& pane) const;
    // Restored panes start connecting when their tab is first shown.
    void StartShownPanes();
    // The tab's text, tooltip and, for the current tab, the caption, after a name changed.
    void ShowTabName(QWidget* sheet);
    // Commands that depend on the current tab's kind.
    void UpdateTabCommands();
    // The tab under the mouse when the tab menu opened; nullptr when none was.
    QWidget* TabPopupSheet() const;
    // The tab's tooltip: the host's title; on a renamed tab the connection's name without one.
    void UpdateTabToolTip(TPC& panel);
    // Index of record among the saved connections, -1 when it is not one of them.
    int SavedIndexOf(const std::shared_ptr<TSSHConnection>& record) const;
    // Closes sheets after one question when any of them is connected.
    void CloseTabs(const std::vector<QWidget*>& sheets);
    void ConnectTabCommands();
    void ConnectPaneCommands();
    // A press into another pane of the current tab focuses that pane first.
    void PaneClicked(QObject* watched);
    // The keyboard focus went to another pane's terminal without the user choosing it
    // (a pane taken out of its splitter passes it on): it goes back to the current pane,
    // so that keys never reach a pane other than the marked one.
    void KeepFocusOnCurrentPane(QObject* watched);
    // The signals every panel's owner listens to.
    void WirePanel(TPC* panel);
    // Sends to every broadcast receiver as send does; errors reported one by one.
    template <class F> void ToReceivers(F&& send);
    // The application's keyboard hook; true when the event is used up.
    bool OnAppKey(QObject* watched, QKeyEvent* event, bool shortcutOverride);
    bool OnAppKeyRelease(QObject* watched, QKeyEvent* event);
    void NoteKeyDown(int qtKey);
    std::vector<int> KeysDown; // Qt keys whose press the host got
    void CycleTabs(bool backwards);
    // The keys go to the terminal of the tab just shown.
    void FocusShownTerminal(TPC* panel);
    // The window became active: the keys go to the terminal, unless the user was typing
    // into a line of the window (QuickType, the File View's folder).
    void FocusTerminalOnActivation();
    void StartSecondInstance(int index);
    // The View toggles
    void ShowFileView(bool show);
    void SetToolbarShown(bool show);
    void SetSnippetsBarShown(bool show);
    void SetStatusBarShown(bool show);
    void SetQuickBarShown(bool show);
    // Edit, find, print, capture, help, file transfer
    void btn_copyClick();
    void btn_pasteClick();
    void CopyAndPaste();
    void btn_select_allClick();
    void FD1Find();
    void btn_FindNextClick();
    void btn_logClick();
    void SaveScrollbackClick();
    void PrintRows(bool all);
    void btn_print_setupClick();
    void btn_help_topicsClick();
    void btn_show_settingsClick();
    void dxBarLargeButton12Click();

    std::string ConfigFolder;
    std::vector<std::string> Args;
    bool Shown = false;
    bool FirstStart = false;        // there was no conn.ini: its first saved connection opens
    bool FitFrameWhenShown = false; // first start: the frame is known only once shown
    bool Saved = false;
    bool ConnectionsReadable = true;
    bool SnippetsReadable = true;
    QPoint TabPopupPos; // where the tab menu was opened, in tab bar coordinates
    // Not written before the start has decided on restoring: that would replace the
    // state still to be restored.
    bool TabsStateSettled = false;
    bool Restoring = false;
    std::string LastTabsState;
    std::set<int> PanesToStart; // restored panels not yet connected, by Index
    // Panels standing for saved connections that no longer exist: their placeholder record,
    // kept so that the state names them as before.
    std::map<int, std::shared_ptr<TSSHConnection>> MissingSaved;
};

template <class F> void TMainForm::Guard(F&& command) {
    try {
        command();
    } catch (const std::exception& e) {
        ReportError(QString::fromLocal8Bit(e.what()));
    }
}

template <class F> void TMainForm::ToReceivers(F&& send) {
    for (TPC* panel : BroadcastReceivers())
        Guard([&] {
            send(*panel);
            panel->ScrollToBottom();
        });
}

template <class F> bool TMainForm::Load(F&& read) {
    bool ok = true;
    Guard([&] {
        ok = false;
        read();
        ok = true;
    });
    return ok;
}

} // namespace korvane
