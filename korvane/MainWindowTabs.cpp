// The main window's tabs, the connection commands and the keyboard hook.
#include "dialogs/ConnectionManager.h"
#include "korvane/ConfirmDialog.h"
#include "korvane/FileView.h"
#include "korvane/FindDialog.h"
#include "korvane/KeyRouting.h"
#include "korvane/KeyTable.h"
#include "korvane/MainWindow.h"
#include "korvane/PaneArea.h"
#include "korvane/TunnelsWindow.h"
#include "ui/Prompts.h"
#include "ui/Text.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace korvane {
namespace {

constexpr const char* SheetTag = "tag";
constexpr const char* SheetName = "name"; // the user's name for the tab; empty when none

int TagOf(const QWidget* sheet) {
    return sheet ? sheet->property(SheetTag).toInt() : -1;
}

} // namespace

bool TMainForm::IsConnected() const {
    return CurrentPanel && CurrentPanel->State == 3;
}

int TMainForm::TabCount() const {
    return PageControl1->count();
}

TPC* TMainForm::PanelOfSheet(const QWidget* sheet) const {
    return sheet ? Connections.Item(TagOf(sheet)) : nullptr;
}

QString TMainForm::UserTabName(const QWidget* sheet) const {
    return sheet ? sheet->property(SheetName).toString() : QString();
}

QString TMainForm::TabName(const TPC* panel) const {
    const QWidget* sheet = panel ? SheetOfPanel(panel) : nullptr;
    const QString name = sheet ? sheet->property(SheetName).toString() : QString();
    if (!name.isEmpty() || !panel) return name;
    return QString::fromStdString(panel->Connection->Name);
}

void TMainForm::SetTabName(QWidget* sheet, const QString& name) {
    if (!PanelOfSheet(sheet)) return;
    sheet->setProperty(SheetName, name.trimmed());
    ShowTabName(sheet);
    TabsChanged();
}

void TMainForm::ShowTabName(QWidget* sheet) {
    TPC* panel = PanelOfSheet(sheet);
    if (!panel) return;
    PageControl1->setTabText(PageControl1->indexOf(sheet), TabName(panel));
    UpdateTabToolTip(*panel);
    if (panel != CurrentPanel) return;
    setWindowTitle("Korvane - " + TabName(panel));
    ApplicationTitle = TabName(panel) + " - Korvane";
    HostTitleInCaption = false;
    ShowHostTitle();
}

void TMainForm::UpdateTabToolTip(TPC& panel) {
    QWidget* sheet = SheetOfPanel(&panel);
    if (!sheet) return;
    QString tip = panel.HostTitle();
    if (tip.isEmpty() && !sheet->property(SheetName).toString().isEmpty())
        tip = QString::fromStdString(panel.Connection->Name);
    PageControl1->setTabToolTip(PageControl1->indexOf(sheet), tip);
}

QWidget* TMainForm::SheetOfPanel(const TPC* panel) const {
    for (int i = 0; i < PageControl1->count(); ++i) {
        QWidget* sheet = PageControl1->widget(i);
        const TPaneArea* area = AreaOf(sheet);
        if (area ? area->Holds(panel) : TagOf(sheet) == panel->Index) return sheet;
    }
    return nullptr;
}

TPaneArea* TMainForm::AreaOf(const QWidget* sheet) const {
    return sheet ? sheet->findChild<TPaneArea*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

std::vector<TPC*> TMainForm::PanelsOfSheet(const QWidget* sheet) const {
    if (const TPaneArea* area = AreaOf(sheet)) return area->Panels();
    if (TPC* panel = PanelOfSheet(sheet)) return {panel};
    return {};
}

void TMainForm::FocusPane(TPC* panel) {
    QWidget* sheet = panel ? SheetOfPanel(panel) : nullptr;
    TPaneArea* area = AreaOf(sheet);
    if (!area) return;
    area->Focus(panel);
    // The sheet names its focused panel: every command for the tab acts on that one.
    sheet->setProperty(SheetTag, panel->Index);
    Bars.ZoomPane->setChecked(area->Layout().Zoomed() >= 0);
    if (PageControl1->currentWidget() != sheet)
        PageControl1->setCurrentWidget(sheet); // activates it
    else
        ActivateTab();
    ShowTabName(sheet);
    TabsChanged();
}

void TMainForm::OpenInNewTab(int index) {
    std::shared_ptr<TSSHConnection> record = ConnectionList.Item(index);
    if (!record) return;
    std::exception_ptr failure;
    if (TPC* panel = OpenTab(record, failure)) {
        ConnectionList.SetItem(index, panel->Connection);
        if (!failure && ConnectionsReadable) ConnectionList.SaveToFile(ConnectionsPath());
    }
    if (failure) std::rethrow_exception(failure);
}

void TMainForm::OpenLocalShell() {
    std::exception_ptr failure;
    OpenTab(TSSHConnection::CreateLocalShell(), failure);
    if (failure) std::rethrow_exception(failure);
}

TPC* TMainForm::OpenTab(std::shared_ptr<TSSHConnection> record, std::exception_ptr& failure,
                        bool start) {
    auto* sheet = new QWidget;
    sheet->setProperty(SheetTag, -1);
    // A right click inside a tab opens no menu of the sheet; the view has its own.
    sheet->setContextMenuPolicy(Qt::PreventContextMenu);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl1->addTab(sheet, QString::fromStdString(record->Name));
    PageControl1->setCurrentWidget(sheet);
    // While it connects (and asks for a login), the new tab's folder is not yet known.
    // Restored tabs leave it to the one shown at the end.
    if (!Restoring) FileView->ShowPanel(nullptr);

    const int slot = static_cast<int>(Connections.Items.size());
    try {
        Connections.Open(record, *this, sheet, start);
    } catch (...) {
        failure = std::current_exception();
    }
    TPC* panel = Connections.Item(slot);
    if (panel) {
        // Also after a failed connect: the panel belongs in its tab, not hidden away.
        CurrentPanel = panel;
        auto* area = new TPaneArea(panel, sheet);
        layout->addWidget(area);
        connect(area, &TPaneArea::LeaveBroadcast, this, &TMainForm::LeaveBroadcast);
        connect(area, &TPaneArea::LayoutChanged, this, &TMainForm::TabsChanged);
        // After the layout has placed the panel in its new size.
        connect(
            area, &TPaneArea::PanelResized, this,
            [this](TPC* p) {
                // Unless the pane closed meanwhile.
                const auto& open = Connections.Items;
                if (std::find(open.begin(), open.end(), p) != open.end())
                    Guard([&] { p->WindowResized(); });
            },
            Qt::QueuedConnection);
        WirePanel(panel);
        sheet->setProperty(SheetTag, panel->Index);
        PageControl1->setTabText(PageControl1->indexOf(sheet),
                                 QString::fromStdString(panel->Connection->Name));
        if (PageControl1->currentWidget() == sheet && !Restoring) FileView->ShowPanel(panel);
        FocusShownTerminal(panel);
    }
    UpdateTabCommands();
    return panel;
}

void TMainForm::WirePanel(TPC* panel) {
    connect(panel, &TPC::ListingDue, FileView, [this](TPC* p) { FileView->RefreshListing(*p); });
    connect(panel, &TPC::ShellDirectoryChanged, FileView, [this](TPC* p) {
        if (p == CurrentPanel) FileView->ShowPanel(p);
    });
}

void TMainForm::UpdateTabCommands() {
    if (FD1) FD1->SetView(CurrentPanel ? CurrentPanel->SearchedView() : nullptr); // the tab shown
    // SFTP browses the host of an SSH tab; a local shell has none.
    const bool local = CurrentPanel && CurrentPanel->Connection->IsLocalShell();
    Bars.dxBarLargeButton12->setEnabled(!local);
    Bars.dxBarLargeButton12->setToolTip(local ? "A local shell tab has no SFTP." : "SFTP");
}

void TMainForm::ActivateTab() {
    TPC* panel = Connections.Item(TagOf(PageControl1->currentWidget()));
    if (!panel) return;
    CurrentPanel = panel;
    FocusShownTerminal(panel);
    const QString name = TabName(panel);
    setWindowTitle("Korvane - " + name);
    ApplicationTitle = name + " - Korvane";
    if (!Restoring) FileView->ShowPanel(panel);
    ShowStateText(panel->StateText);
    UpdateTabCommands();
    ShowHostTitle();
    if (!PanesToStart.empty() && !Restoring)
        // After the tab is drawn: a login prompt may follow.
        QMetaObject::invokeMethod(this, &TMainForm::StartShownPanes, Qt::QueuedConnection);
    TabsChanged();
}

void TMainForm::FocusShownTerminal(TPC* panel) {
    panel->FocusTerminal();
    // Again once the layout has shown a new panel: a hidden view loses the focus to the
    // next widget in the chain.
    QMetaObject::invokeMethod(
        panel,
        [this, panel] {
            if (panel == CurrentPanel) panel->FocusTerminal();
        },
        Qt::QueuedConnection);
}

void TMainForm::FocusTerminalOnActivation() {
    if (!CurrentPanel || !isActiveWindow()) return;
    if (qobject_cast<QLineEdit*>(QApplication::focusWidget())) return;
    CurrentPanel->FocusTerminal();
}

void TMainForm::HostTitleChanged(TPC& panel) {
    UpdateTabToolTip(panel);
    if (&panel == CurrentPanel) ShowHostTitle();
}

void TMainForm::ShowHostTitle() {
    const QString title = CurrentPanel ? CurrentPanel->HostTitle() : QString();
    QLabel* label = Bars.StatusPanel1;
    const QString shown =
        label->fontMetrics().elidedText(title, Qt::ElideRight, label->contentsRect().width());
    label->setText(shown);
    label->setToolTip(shown == title ? QString() : title);
    // The caption is the tab's unless the user asked for the host's; a name the user gave
    // the tab wins over the host's.
    if (!CurrentPanel) return;
    const QWidget* sheet = SheetOfPanel(CurrentPanel);
    const bool renamed = sheet && !sheet->property(SheetName).toString().isEmpty();
    const bool wanted = Configuration->ShowHostTitle && !title.isEmpty() && !renamed;
    if (!wanted && !HostTitleInCaption) return;
    HostTitleInCaption = wanted;
    setWindowTitle("Korvane - " + (wanted ? title : TabName(CurrentPanel)));
}

void TMainForm::ShowTabPopup(const QPoint& pos) {
    TabPopupPos = pos;
    const int tab = PageControl1->tabBar()->tabAt(pos);
    const TPC* panel = PanelOfSheet(PageControl1->widget(tab));
    for (QAction* a : {Bars.Rename1, Bars.Duplicate1, Bars.CloseOthers1, Bars.CloseRight1})
        a->setEnabled(panel != nullptr);
    Bars.SaveAsConnection1->setEnabled(panel && SavedIndexOf(panel->Connection) < 0);
    Bars.CloseOthers1->setEnabled(panel && PageControl1->count() > 1);
    Bars.CloseRight1->setEnabled(panel && tab + 1 < PageControl1->count());
    const int protocol = panel ? panel->Session().Protocol() : 0;
    Bars.Tunnels1->setEnabled(protocol == ProtocolSSH2 || protocol == ProtocolSSHAuto);
    Bars.TabPopup->popup(QCursor::pos());
}

// One window per tab, its child: it closes with the tab and cannot outlive the session.
void TMainForm::ShowTunnels(QWidget* sheet) {
    TPC* panel = PanelOfSheet(sheet);
    if (!panel) return;
    auto* window = panel->findChild<TTunnelsWindow*>();
    if (!window) window = new TTunnelsWindow(panel->Session(), TabName(panel), panel);
    window->show();
    window->raise();
    window->activateWindow();
}

QWidget* TMainForm::TabPopupSheet() const {
    return PageControl1->widget(PageControl1->tabBar()->tabAt(TabPopupPos));
}

void TMainForm::close1Click() {
    if (!ConfirmDisconnect()) return;
    const int tab = PageControl1->tabBar()->tabAt(TabPopupPos);
    if (tab < 0) return;
    CloseTab(PageControl1->widget(tab));
}

void TMainForm::CloseTab(QWidget* sheet) {
    if (!sheet) return;
    for (TPC* panel : PanelsOfSheet(sheet)) {
        if (panel == CurrentPanel) CurrentPanel = nullptr;
        Broadcast.Leave(panel->Index);
        Connections.Close(panel->Index);
    }
    delete sheet;
    ShowBroadcast();
    TabsChanged();
    if (!PageControl1->currentWidget()) {
        CurrentPanel = nullptr;
        // No tab names the window: the application's title does, as on the taskbar.
        setWindowTitle(ApplicationTitle);
        ShowStateText({});
        ShowHostTitle();
        FileView->ShowPanel(nullptr);
        UpdateTabCommands();
    } else {
        ActivateTab();
    }
}

bool TMainForm::ConfirmDisconnect() {
    return ConfirmWithDontAsk(Configuration->DisconnectWarning, IsConnected(), [this] {
        const QString name = QString::fromStdString(CurrentPanel->Connection->Name);
        return AskWithDontAsk(this, DisconnectCaption, "Disconnect from \"" + name + "\"?");
    });
}

void TMainForm::Connect1Click() {
    if (!FormConnection->Execute()) return;
    if (const std::vector<int> chosen = FormConnection->SelectedIndexes(); chosen.size() > 1) {
        OpenSeveral(chosen, FormConnection->OpenAsPanes());
        return;
    }
    const int index = FormConnection->SelectedIndex;
    if (index < 0 || index >= ConnectionList.Count()) return;
    const bool openInTabs = FormConnection->OpenInTabs();
    if (!CurrentPanel || (openInTabs && CurrentPanel->State != 0)) {
        FormConnection->LastSelected = index;
        OpenInNewTab(index);
    } else if (CurrentPanel->State != 0) {
        StartSecondInstance(index);
    } else {
        CurrentPanel->Connection = TSSHConnection::CreateCopy(*ConnectionList.Item(index));
        FormConnection->LastSelected = index;
        UpdateTabCommands();
        CurrentPanel->OpenConnection();
    }
}

void TMainForm::StartSecondInstance(int index) {
    // When it cannot be started, nothing is reported.
    QProcess::startDetached(ProgramPath, {QString("-c%1").arg(index), "--config-dir",
                                          QString::fromStdString(ConfigFolder)});
}

void TMainForm::Disconnect1Click() {
    if (CurrentPanel && CurrentPanel->Retrying() && !IsConnected()) {
        CurrentPanel->DisconnectByUser(); // stops the automatic reconnects
        return;
    }
    if (!IsConnected()) {
        ShowNotConnected(this);
        return;
    }
    if (!ConfirmDisconnect()) return;
    CurrentPanel->DisconnectByUser();
}

void TMainForm::Reconnect1Click() {
    if (!CurrentPanel || CurrentPanel->State == 0) return;
    CurrentPanel->Reconnect();
}

void TMainForm::CycleTabs(bool backwards) {
    const int count = PageControl1->count();
    if (count == 0) return;
    const int step = backwards ? count - 1 : 1;
    PageControl1->setCurrentIndex((PageControl1->currentIndex() + step) % count);
}

bool TMainForm::OnAppKey(QObject* watched, QKeyEvent* event, bool shortcutOverride) {
    // Copy and paste keys run the Edit menu's commands wherever the focus is; Insert with
    // other modifiers, or none, is still the host's.
    if (IsShortcutKey(*event, Bars.btn_copy->shortcuts()) ||
        IsShortcutKey(*event, Bars.btn_paste->shortcuts()))
        return false;
    // So are the prompt jumps.
    if (IsShortcutKey(*event, Bars.PreviousPrompt->shortcuts()) ||
        IsShortcutKey(*event, Bars.NextPrompt->shortcuts()))
        return false;
    // So are the pane keys, while they can act.
    for (const QAction* action : Bars.PaneKeys)
        if (action->isEnabled() && IsShortcutKey(*event, action->shortcuts())) return false;
    // The zoom keys are the View menu's; a form its shortcuts miss (Shift held for "+")
    // is taken here, so that none reaches the host.
    const auto* widget = qobject_cast<const QWidget*>(watched);
    if (const TZoomKey zoom = ZoomKeyOf(*event);
        zoom != TZoomKey::None && widget && widget->window() == this) {
        if (shortcutOverride) return false;
        ZoomCurrentTab(zoom == TZoomKey::In ? 1 : zoom == TZoomKey::Out ? -1 : 0);
        return true;
    }
    TKeyStroke key = KeyStrokeOf(*event);
    // Alt+F1..F12 belong to the window (Alt+F4 closes it), not to the host.
    if (key.Alt && key.Vk >= VK_F1 && key.Vk <= VK_F12) key.Vk = 0;
    const bool toTerminal = IsConnected() && CurrentPanel->ShowsTerminal(watched);
    // The keypad types its text unless the host asked for the application keypad, or for
    // keys told apart.
    if (IsKeypadKey(key.Vk) &&
        (!toTerminal || CurrentPanel->KeyEventBytes(KeyEventOf(*event, key)).empty()))
        key.Vk = 0;
    if (shortcutOverride) {
        // The terminal takes its keys before any menu shortcut, as the hook did.
        if (toTerminal && (key.Vk != 0 || (!event->text().isEmpty() && !key.Alt))) {
            event->accept();
            return true;
        }
        return false;
    }
    bool handled = false;
    if (toTerminal && key.Vk != 0) {
        if (key.Vk == VK_Tab && key.Alt) {
            // left to the system
        } else if (key.Vk == VK_F4 && key.Ctrl) {
            if (ConfirmDisconnect()) {
                // Not from inside the view's own key event: it goes with the tab.
                QWidget* sheet = PageControl1->currentWidget();
                QMetaObject::invokeMethod(
                    this, [this, sheet] { CloseTab(sheet); }, Qt::QueuedConnection);
            }
            handled = true;
        } else if (key.Vk == VK_Tab && key.Ctrl) {
            CycleTabs(key.Shift);
            handled = true;
        } else {
            const TKeyEvent keyEvent = KeyEventOf(*event, key);
            Guard([&] { CurrentPanel->TypeKeys(CurrentPanel->KeyEventBytes(keyEvent)); });
            // Each receiver in its own cursor-key mode and keyboard flags.
            ToReceivers([&](TPC& panel) {
                const std::string bytes = panel.KeyEventBytes(keyEvent);
                if (!bytes.empty()) panel.SendOrHold(bytes);
            });
            NoteKeyDown(event->key());
            handled = true;
        }
    }
    if (FindShown && key.Vk == VK_F3 && watched == QApplication::focusWidget()) FD1Find();
    if (handled || key.Vk != 0) return handled;
    if (toTerminal && !event->text().isEmpty()) {
        // Alt+text is the host's only in the xterm type (ESC first); else it stays here.
        const TKeyEvent keyEvent = KeyEventOf(*event, key);
        const std::string bytes = CurrentPanel->KeyEventBytes(keyEvent);
        if (bytes.empty()) return false;
        Guard([&] { CurrentPanel->TypeKeys(bytes); });
        ToReceivers([&](TPC& panel) { panel.SendOrHold(panel.KeyEventBytes(keyEvent)); });
        NoteKeyDown(event->key());
        return true;
    }
    return false;
}

// Only keys whose press went to the host report their release, and only while it asks.
void TMainForm::NoteKeyDown(int qtKey) {
    if (std::find(KeysDown.begin(), KeysDown.end(), qtKey) == KeysDown.end())
        KeysDown.push_back(qtKey);
}

bool TMainForm::OnAppKeyRelease(QObject* watched, QKeyEvent* event) {
    if (event->isAutoRepeat()) return false; // the press that follows says it repeats
    const auto down = std::find(KeysDown.begin(), KeysDown.end(), event->key());
    if (down == KeysDown.end()) return false;
    KeysDown.erase(down);
    if (!IsConnected() || !CurrentPanel->ShowsTerminal(watched) ||
        !CurrentPanel->ReportsKeyReleases())
        return false;
    TKeyStroke key = KeyStrokeOf(*event);
    if (IsKeypadKey(key.Vk) && CurrentPanel->KeyEventBytes(KeyEventOf(*event, key)).empty())
        key.Vk = 0;
    const std::string bytes = CurrentPanel->KeyEventBytes(KeyEventOf(*event, key));
    if (bytes.empty()) return false;
    Guard([&] { CurrentPanel->TypeKeys(bytes); });
    return true;
}

} // namespace korvane
