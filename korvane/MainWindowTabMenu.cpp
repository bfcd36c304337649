// The tab menu's commands beyond Close, Reconnect and Disconnect, the font zoom of a tab
// and the tool bar's quick connect field.
#include "config/QuickConnect.h"
#include "dialogs/ConnectionManager.h"
#include "korvane/ConfirmDialog.h"
#include "korvane/ConnectionPanel.h"
#include "korvane/MainWindow.h"
#include "korvane/NameDialog.h"
#include "korvane/QuickConnectField.h"
#include "ui/Prompts.h"
#include "view/TerminalView.h"

#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>

namespace korvane {
namespace {

constexpr const char* SaveCaption = "Save as connection";

} // namespace

// Wires the tab menu, the zoom and prompt commands and the quick connect field; it needs Bars,
// PageControl1 and Configuration set up before it runs.
void TMainForm::ConnectTabCommands() {
    // Each tab menu command acts on the tab under TabPopupPos, the point where the menu was
    // opened, not on the shown tab; it does nothing when no tab lies under that point.
    auto onSheet = [this](QAction* action, void (TMainForm::*command)(QWidget*)) {
        connect(action, &QAction::triggered, this, [this, command] {
            if (QWidget* sheet = TabPopupSheet()) Guard([&] { (this->*command)(sheet); });
        });
    };
    onSheet(Bars.Rename1, &TMainForm::RenameTab);
    onSheet(Bars.Duplicate1, &TMainForm::DuplicateTab);
    onSheet(Bars.SaveAsConnection1, &TMainForm::SaveTabAsConnection);
    onSheet(Bars.Tunnels1, &TMainForm::ShowTunnels);
    onSheet(Bars.CloseOthers1, &TMainForm::CloseOtherTabs);
    onSheet(Bars.CloseRight1, &TMainForm::CloseTabsToTheRight);
    // A double click outside any tab gives index -1, and QTabWidget::widget returns null for it,
    // so nothing is renamed.
    connect(PageControl1->tabBar(), &QTabBar::tabBarDoubleClicked, this, [this](int tab) {
        if (QWidget* sheet = PageControl1->widget(tab)) RenameTab(sheet);
    });
    // Zoom steps: +1 in, -1 out, and 0 for the reset command.
    connect(Bars.ZoomIn, &QAction::triggered, this, [this] { ZoomCurrentTab(1); });
    connect(Bars.ZoomOut, &QAction::triggered, this, [this] { ZoomCurrentTab(-1); });
    connect(Bars.ZoomReset, &QAction::triggered, this, [this] { ZoomCurrentTab(0); });
    // Prompt and output commands go to the current panel's searched view and do nothing without a
    // panel or view.
    const auto onView = [this](QAction* action, auto command) {
        connect(action, &QAction::triggered, this, [this, command] {
            if (CurrentPanel && CurrentPanel->SearchedView())
                command(*CurrentPanel->SearchedView());
        });
    };
    onView(Bars.PreviousPrompt, [](TTerminalView& view) { view.JumpToPrompt(false); });
    onView(Bars.NextPrompt, [](TTerminalView& view) { view.JumpToPrompt(true); });
    onView(Bars.SelectOutput1, [](TTerminalView& view) { view.SelectCommandOutput(); });
    onView(Bars.CopyOutput1, [](TTerminalView& view) { view.CopyCommandOutput(); });

    TQuickConnectField& field = *Bars.QuickConnect;
    field.SetHistory(Configuration->QuickConnectHistory);
    // Built again on each call, so the names follow later changes to the saved list.
    field.SavedNames = [this] {
        std::vector<std::string> names;
        for (int i = 0; i < ConnectionList.Count(); ++i)
            names.push_back(ConnectionList.Item(i)->Name);
        return names;
    };
    connect(
        &field, &TQuickConnectField::OpenRequested, this,
        [this](const QString& text, bool asPane) { Guard([&] { QuickConnect(text, asPane); }); });
}

void TMainForm::RenameTab(QWidget* sheet) {
    TPC* panel = PanelOfSheet(sheet);
    if (!panel) return;
    // A cancelled dialog leaves the name alone; an empty answer clears the user's name, and
    // TabName then falls back to the connection's name.
    const auto name = TFormName::Ask(
        this, "Rename tab", "Name of the tab (empty: the connection's name):", TabName(panel));
    if (name) SetTabName(sheet, *name);
}

void TMainForm::DuplicateTab(QWidget* sheet) {
    TPC* panel = PanelOfSheet(sheet);
    if (!panel) return;
    // Worked out before opening, since the new tab is appended at the end. With the source at
    // index 1 of 4 tabs, the copy lands at 4 and is moved to 2.
    const int after = PageControl1->indexOf(sheet) + 1;
    std::exception_ptr failure;
    TPC* copy = nullptr;
    // A saved connection reopens through the list. The failure is caught so the tab is still moved
    // before rethrowing. CurrentPanel is the new panel only if OpenTab ran, which is why the move
    // is skipped when copy is still the source panel.
    if (const int saved = SavedIndexOf(panel->Connection); saved >= 0) {
        try {
            OpenInNewTab(saved);
        } catch (...) {
            failure = std::current_exception();
        }
        copy = CurrentPanel;
    } else {
        // An unsaved tab is duplicated on a copy of its record, not on the shared one.
        copy = OpenTab(TSSHConnection::CreateCopy(*panel->Connection), failure);
    }
    // Beside the tab it copies, as people expect of a duplicate.
    if (QWidget* added = copy && copy != panel ? SheetOfPanel(copy) : nullptr)
        PageControl1->tabBar()->moveTab(PageControl1->indexOf(added), after);
    if (failure) std::rethrow_exception(failure);
}

// Matches by pointer identity, not by name; -1 when the record is not in the list.
int TMainForm::SavedIndexOf(const std::shared_ptr<TSSHConnection>& record) const {
    for (int i = 0; i < ConnectionList.Count(); ++i)
        if (ConnectionList.Item(i) == record) return i;
    return -1;
}

void TMainForm::SaveTabAsConnection(QWidget* sheet) {
    TPC* panel = PanelOfSheet(sheet);
    // Already saved tabs have nothing to save.
    if (!panel || SavedIndexOf(panel->Connection) >= 0) return;
    if (!ConnectionsReadable) {
        ReportError("conn.ini could not be read: nothing is saved into it.");
        return;
    }
    if (ConnectionList.Count() >= TSSHConnectionList::MaxConnections) {
        ReportError(QString("The list holds at most %1 connections.")
                        .arg(TSSHConnectionList::MaxConnections));
        return;
    }
    const auto name = TFormName::Ask(this, SaveCaption, "Name of the saved connection:",
                                     QString::fromStdString(panel->Connection->Name));
    // A cancelled dialog or a blank name saves nothing.
    if (!name || name->trimmed().isEmpty()) return;
    const std::string chosen = name->trimmed().toStdString();
    // Names are compared exactly after trimming, so differing case counts as a new name.
    for (int i = 0; i < ConnectionList.Count(); ++i)
        if (ConnectionList.Item(i)->Name == chosen) {
            TPrompts::Error(this, SaveCaption,
                            "A saved connection is named \"" + name->trimmed() + "\" already.");
            return;
        }
    // The tab keeps the record it runs on: it is the saved one from now on, as for a tab
    // opened from the list.
    panel->Connection->Name = chosen;
    // If writing the file throws, the added entry is removed again so the list matches the file.
    const int index = ConnectionList.Add();
    ConnectionList.SetItem(index, panel->Connection);
    try {
        ConnectionList.SaveToFile(ConnectionsPath());
    } catch (...) {
        ConnectionList.Delete(index);
        throw;
    }
    AnnounceChange();
    // The tab's caption may fall back to the connection's name, which just changed.
    ShowTabName(sheet);
}

void TMainForm::CloseOtherTabs(QWidget* sheet) {
    std::vector<QWidget*> others;
    // Sheets are collected first because CloseTab deletes them, and deleting them while iterating
    // would shift the indices.
    for (int i = 0; i < PageControl1->count(); ++i)
        if (PageControl1->widget(i) != sheet) others.push_back(PageControl1->widget(i));
    CloseTabs(others);
}

void TMainForm::CloseTabsToTheRight(QWidget* sheet) {
    std::vector<QWidget*> right;
    // If the sheet is not in the tabs, indexOf gives -1, so i starts at 0 and the i > 0 test
    // closes nothing.
    for (int i = PageControl1->indexOf(sheet) + 1; i > 0 && i < PageControl1->count(); ++i)
        right.push_back(PageControl1->widget(i));
    CloseTabs(right);
}

void TMainForm::CloseTabs(const std::vector<QWidget*>& sheets) {
    if (sheets.empty()) return;
    // The same test IsConnected uses, checked over every pane of split tabs.
    bool connected = false;
    for (QWidget* sheet : sheets)
        for (const TPC* panel : PanelsOfSheet(sheet))
            connected |= panel->State == 3;
    const bool yes = ConfirmWithDontAsk(Configuration->DisconnectWarning, connected, [&] {
        return AskWithDontAsk(this, DisconnectCaption,
                              QString("Close %1 tabs and their connections?").arg(sheets.size()));
    });
    if (!yes) return;
    for (QWidget* sheet : sheets)
        CloseTab(sheet);
}

void TMainForm::ZoomCurrentTab(int steps) {
    if (CurrentPanel) CurrentPanel->ZoomFont(steps);
}

void TMainForm::QuickConnect(const QString& text, bool asPane) {
    // Without a current panel there is nothing to split, so the target opens as a tab.
    asPane = asPane && CurrentPanel;
    TQuickConnectField& field = *Bars.QuickConnect;
    std::vector<std::string> saved;
    for (int i = 0; i < ConnectionList.Count(); ++i)
        saved.push_back(ConnectionList.Item(i)->Name);
    const TQuickParse parsed = ParseQuickConnect(text.toStdString(), saved, field.Aliases());
    // On a parse error the text stays in the field so it can be corrected.
    if (!parsed.Ok) {
        TPrompts::Beep(this);
        ShowStatusMessage(QString::fromStdString(parsed.Error));
        return;
    }
    field.clearEditText();
    // Saved targets are opened from the list and are not added to the quick connect history.
    if (parsed.Target.Kind == TQuickTarget::Saved) {
        FormConnection->LastSelected = parsed.Target.SavedIndex;
        if (asPane) {
            const int index = parsed.Target.SavedIndex;
            SplitPaneWith(TPaneSplit::SideBySide, ConnectionList.Item(index), index);
        } else {
            OpenInNewTab(parsed.Target.SavedIndex);
        }
        return;
    }
    // The history is updated before opening, so a failed connect still keeps its entry.
    RememberQuickConnect(Configuration->QuickConnectHistory, parsed.Target.Text());
    field.SetHistory(Configuration->QuickConnectHistory);
    if (asPane) {
        SplitPaneWith(TPaneSplit::SideBySide, QuickConnection(parsed.Target));
        return;
    }
    std::exception_ptr failure;
    // OpenTab reports failure through the out parameter, so the tab exists before the error is
    // rethrown.
    OpenTab(QuickConnection(parsed.Target), failure);
    if (failure) std::rethrow_exception(failure);
}

} // namespace korvane
