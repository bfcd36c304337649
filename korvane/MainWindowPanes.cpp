// The panes of a tab and broadcast input: splitting, moving the focus, zooming and
// closing a pane, and which panes get what is typed.
#include "config/PaneKeys.h"
#include "dialogs/ConnectionManager.h"
#include "korvane/BroadcastDialog.h"
#include "korvane/MainWindow.h"
#include "korvane/PaneArea.h"
#include "korvane/QuickConnectField.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <cmath>

namespace korvane {

// Wires the pane and broadcast actions to the main window and carries them out. Most of them run
// through Guard. A split opens a new connection in the current tab's TPaneArea, wires it, places
// it beside the focused pane and focuses it. Broadcast membership is kept in Broadcast as panel
// indexes, and ShowBroadcast is called after each change to redraw the pane marks, the toolbar
// check and the status label. Closing and refocusing are deferred with queued calls, so they do
// not run inside the widget event that triggered them. BroadcastReady holds the panes that
// OpenSeveral opened together, so that the next broadcast toggle uses them.
void TMainForm::ConnectPaneCommands() {
    auto on = [this](QAction* action, auto command) {
        connect(action, &QAction::triggered, this, [this, command] { Guard(command); });
    };
    on(Bars.SplitRight, [this] { SplitPane(TPaneSplit::SideBySide); });
    on(Bars.SplitDown, [this] { SplitPane(TPaneSplit::Stacked); });
    // The local shell split always opens side by side, and only when there is a current pane.
    on(Bars.SplitLocalShell, [this] {
        if (CurrentPanel) SplitPaneWith(TPaneSplit::SideBySide, TSSHConnection::CreateLocalShell());
    });
    on(Bars.SplitSaved, [this] { SplitWithSaved(); });
    on(Bars.SplitQuick, [this] {
        const QString typed = Bars.QuickConnect->currentText().trimmed();
        // A typed address opens through QuickConnect with true. An empty field gets the focus and
        // a hint instead.
        if (!typed.isEmpty()) return QuickConnect(typed, true);
        Bars.QuickConnect->setFocus();
        ShowStatusMessage("Type an address in the quick connect field; Shift+Enter opens it "
                          "beside the focused pane.");
    });
    const std::pair<QAction*, TPaneDirection> moves[] = {
        {Bars.FocusLeft, TPaneDirection::Left},
        {Bars.FocusRight, TPaneDirection::Right},
        {Bars.FocusUp, TPaneDirection::Up},
        {Bars.FocusDown, TPaneDirection::Down},
    };
    // Each lambda captures its own copy of the direction from the table.
    for (auto [action, direction] : moves)
        on(action, [this, direction] { MovePaneFocus(direction); });
    const std::pair<QAction*, TPaneDirection> grows[] = {
        {Bars.GrowLeft, TPaneDirection::Left},
        {Bars.GrowRight, TPaneDirection::Right},
        {Bars.GrowUp, TPaneDirection::Up},
        {Bars.GrowDown, TPaneDirection::Down},
    };
    for (auto [action, direction] : grows)
        on(action, [this, direction] { ResizePane(direction); });
    on(Bars.ZoomPane, [this] { ZoomPane(); });
    // This action is connected without the on helper, so the close itself does not run inside
    // Guard.
    connect(Bars.ClosePane, &QAction::triggered, this, [this] {
        if (!CurrentPanel || !ConfirmDisconnect()) return;
        // Not from inside the view's own key event: the view goes with the pane.
        QPointer<TPC> panel(CurrentPanel);
        // If the pane is destroyed before the queued call runs, the QPointer turns null and the
        // close is skipped.
        QMetaObject::invokeMethod(
            this,
            [this, panel] {
                if (panel) ClosePane(panel);
            },
            Qt::QueuedConnection);
    });
    on(Bars.Broadcast, [this] { ToggleBroadcast(); });
    on(Bars.BroadcastTo, [this] { BroadcastTo(); });
    // The tab menu splits the tab it was opened on, at its focused pane.
    auto onSheet = [this](QAction* action, TPaneSplit split) {
        connect(action, &QAction::triggered, this, [this, split] {
            QWidget* sheet = TabPopupSheet();
            TPC* panel = PanelOfSheet(sheet);
            if (!panel) return;
            // The pane is focused first, because SplitPane splits whatever pane is current.
            FocusPane(panel);
            Guard([&] { SplitPane(split); });
        });
    };
    onSheet(Bars.SplitRight2, TPaneSplit::SideBySide);
    onSheet(Bars.SplitDown2, TPaneSplit::Stacked);
}

// Each action's shortcut comes from the configured text for its name. Empty text gives an empty
// sequence, so that action has no shortcut. Text that does not parse, or whose first key is
// Key_unknown, falls back to the default in PaneCommandKeys and is listed in one status message.
void TMainForm::ApplyPaneKeys() {
    const std::pair<const char*, QAction*> actions[] = {
        {"SplitRight", Bars.SplitRight}, {"SplitDown", Bars.SplitDown},
        {"FocusLeft", Bars.FocusLeft},   {"FocusRight", Bars.FocusRight},
        {"FocusUp", Bars.FocusUp},       {"FocusDown", Bars.FocusDown},
        {"GrowLeft", Bars.GrowLeft},     {"GrowRight", Bars.GrowRight},
        {"GrowUp", Bars.GrowUp},         {"GrowDown", Bars.GrowDown},
        {"ZoomPane", Bars.ZoomPane},     {"ClosePane", Bars.ClosePane},
        {"Broadcast", Bars.Broadcast},
    };
    QStringList unread;
    for (const auto& [name, action] : actions) {
        const QString text = QString::fromStdString(PaneKeyOf(Configuration->PaneKeys, name));
        QKeySequence keys = QKeySequence::fromString(text, QKeySequence::PortableText);
        if (!text.isEmpty() && (keys.isEmpty() || keys[0].key() == Qt::Key_unknown)) {
            unread << text;
            // If no entry has that name, the sequence read from the settings is kept.
            for (const TPaneCommandKey& command : PaneCommandKeys)
                if (QLatin1String(command.Name) == QLatin1String(name))
                    keys = QKeySequence::fromString(command.Default, QKeySequence::PortableText);
        }
        action->setShortcut(keys);
    }
    if (!unread.isEmpty())
        ShowStatusMessage("These pane keys in the settings are not keys; the usual ones apply: " +
                          unread.join(", "));
}

// Only panes of the current tab are considered, and clicking the current pane changes nothing.
void TMainForm::PaneClicked(QObject* watched) {
    const auto* widget = qobject_cast<const QWidget*>(watched);
    TPaneArea* area = widget ? AreaOf(PageControl1->currentWidget()) : nullptr;
    TPC* panel = area ? area->PanelOf(widget) : nullptr;
    if (panel && panel != CurrentPanel) FocusPane(panel);
}

void TMainForm::KeepFocusOnCurrentPane(QObject* watched) {
    const auto* widget = qobject_cast<const QWidget*>(watched);
    TPaneArea* area = widget ? AreaOf(PageControl1->currentWidget()) : nullptr;
    TPC* panel = area ? area->PanelOf(widget) : nullptr;
    // The focus is handed back only when the widget belongs to another pane of the same tab and
    // the current pane is in that tab too.
    if (!panel || panel == CurrentPanel || !area->Holds(CurrentPanel)) return;
    QPointer<TPC> current(CurrentPanel);
    // Queued, so the terminal takes the focus back after the focus change in progress has
    // finished.
    QMetaObject::invokeMethod(
        this,
        [current] {
            if (current) current->FocusTerminal();
        },
        Qt::QueuedConnection);
}

TPC* TMainForm::SplitPane(TPaneSplit split) {
    if (!CurrentPanel) return nullptr;
    // A pane of a saved connection splits with that saved record and its index, so the list entry
    // is updated. Any other pane splits with a copy of its record.
    const int saved = SavedIndexOf(CurrentPanel->Connection);
    if (saved >= 0) return SplitPaneWith(split, ConnectionList.Item(saved), saved);
    return SplitPaneWith(split, TSSHConnection::CreateCopy(*CurrentPanel->Connection));
}

void TMainForm::SplitWithSaved() {
    if (!CurrentPanel || !FormConnection->Execute()) return;
    const int index = FormConnection->SelectedIndex;
    // An index outside the list is ignored. LastSelected is recorded only for a valid choice.
    if (index < 0 || index >= ConnectionList.Count()) return;
    FormConnection->LastSelected = index;
    SplitPaneWith(TPaneSplit::SideBySide, ConnectionList.Item(index), index);
}

TPC* TMainForm::SplitPaneWith(TPaneSplit split, std::shared_ptr<TSSHConnection> record,
                              int savedIndex) {
    TPaneArea* area = AreaOf(CurrentPanel ? SheetOfPanel(CurrentPanel) : nullptr);
    if (!area || !record) return nullptr;
    // The slot is read before Open, so Item(slot) finds the new panel even when Open throws after
    // adding it.
    const int slot = static_cast<int>(Connections.Items.size());
    std::exception_ptr failure;
    try {
        Connections.Open(record, *this, area);
    } catch (...) {
        failure = std::current_exception();
    }
    TPC* panel = Connections.Item(slot);
    if (panel) {
        // Also after a failed connect: the pane keeps its place, as a tab does.
        WirePanel(panel);
        area->Split(split, panel);
        FocusPane(panel);
        if (savedIndex >= 0) {
            // The list entry takes the panel's connection. It is written to disk only when the
            // connect succeeded and the list file was readable.
            ConnectionList.SetItem(savedIndex, panel->Connection);
            if (!failure && ConnectionsReadable) ConnectionList.SaveToFile(ConnectionsPath());
        }
        ShowBroadcast();
    }
    // The error surfaces only after the pane is placed and focused.
    if (failure) std::rethrow_exception(failure);
    return panel;
}

void TMainForm::OpenSeveral(const std::vector<int>& indexes, bool asPanes) {
    std::exception_ptr failure;
    std::vector<int> opened;
    // Each one is opened also when another failed; the first failure is reported after.
    auto open = [&](auto how) {
        // A pane counts as opened when CurrentPanel changed during the call, whether or not that
        // call threw.
        TPC* before = CurrentPanel;
        try {
            how();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
        TPC* panel = CurrentPanel != before ? CurrentPanel : nullptr;
        if (panel) opened.push_back(panel->Index);
        return panel;
    };
    const int n = static_cast<int>(indexes.size());
    if (!asPanes) {
        for (int index : indexes)
            open([&] { OpenInNewTab(index); });
    } else if (TPC* first = open([&] { OpenInNewTab(indexes.front()); })) {
        // A grid, column by column: as many columns as rows, or one more.
        const int columns = static_cast<int>(std::ceil(std::sqrt(double(n))));
        const int rows = (n + columns - 1) / columns;
        int next = 1;
        std::vector<TPC*> tops = {first};
        auto split = [&](TPC* beside, TPaneSplit how) {
            FocusPane(beside);
            // next advances even when the split fails, so a failed index is skipped rather than
            // tried again.
            const int index = indexes[std::size_t(next++)];
            return open([&] { SplitPaneWith(how, ConnectionList.Item(index), index); });
        };
        while (int(tops.size()) < columns && next < n)
            if (TPC* top = split(tops.back(), TPaneSplit::SideBySide)) tops.push_back(top);
        for (TPC* top : tops) {
            TPC* below = top;
            for (int r = 1; r < rows && next < n; ++r)
                if (TPC* added = split(below, TPaneSplit::Stacked)) below = added;
        }
        if (TPaneArea* area = AreaOf(SheetOfPanel(first))) area->Balance();
        FocusPane(first);
    }
    // BroadcastReady is replaced even when nothing opened, and it is set before any failure is
    // rethrown.
    BroadcastReady = opened;
    if (failure) std::rethrow_exception(failure);
}

void TMainForm::MovePaneFocus(TPaneDirection direction) {
    TPaneArea* area = AreaOf(CurrentPanel ? SheetOfPanel(CurrentPanel) : nullptr);
    // The pane is focused only when the area actually moved its focus.
    if (area && area->MoveFocus(direction)) FocusPane(area->Focused());
}

void TMainForm::ResizePane(TPaneDirection direction) {
    TPaneArea* area = AreaOf(CurrentPanel ? SheetOfPanel(CurrentPanel) : nullptr);
    if (!area || !area->Resize(direction)) return;
    if (CurrentPanel) FocusShownTerminal(CurrentPanel);
}

void TMainForm::ZoomPane() {
    TPaneArea* area = AreaOf(CurrentPanel ? SheetOfPanel(CurrentPanel) : nullptr);
    if (area) {
        area->ToggleZoom();
        FocusShownTerminal(CurrentPanel);
    }
    // The button is unchecked when there is no area, or when no pane is zoomed.
    Bars.ZoomPane->setChecked(area && area->Layout().Zoomed() >= 0);
}

void TMainForm::ClosePane(TPC* panel) {
    QWidget* sheet = panel ? SheetOfPanel(panel) : nullptr;
    TPaneArea* area = AreaOf(sheet);
    if (!area) return;
    // Closing the last pane closes the whole tab.
    if (area->Panels().size() <= 1) {
        CloseTab(sheet);
        return;
    }
    // CurrentPanel is cleared before the panel is removed and closed, so it never points at a
    // closed panel.
    if (panel == CurrentPanel) CurrentPanel = nullptr;
    Broadcast.Leave(panel->Index);
    area->Remove(panel);
    Connections.Close(panel->Index);
    if (PageControl1->currentWidget() == sheet)
        FocusPane(area->Focused());
    else
        sheet->setProperty("tag", area->Focused()->Index);
    ShowBroadcast();
    TabsChanged();
}

void TMainForm::ToggleBroadcast() {
    if (Broadcast.On()) {
        Broadcast.Stop();
    } else {
        std::vector<int> members;
        // When the current pane is among BroadcastReady, the members are those panes that are
        // still open. Otherwise they are the panes of the current tab.
        const bool ready = CurrentPanel && std::find(BroadcastReady.begin(), BroadcastReady.end(),
                                                     CurrentPanel->Index) != BroadcastReady.end();
        if (ready) {
            for (int index : BroadcastReady)
                if (Connections.Item(index)) members.push_back(index);
        } else {
            for (const TPC* panel : PanelsOfSheet(PageControl1->currentWidget()))
                members.push_back(panel->Index);
        }
        // When Start refuses the list, broadcast stays off and the hint is shown.
        if (!Broadcast.Start(members))
            ShowStatusMessage("Broadcast needs two panes or more: split the tab, or choose "
                              "panes of several tabs with \"Broadcast To...\".");
    }
    ShowBroadcast();
}

void TMainForm::BroadcastTo() {
    std::vector<TBroadcastDialog::TEntry> entries;
    for (int tab = 0; tab < PageControl1->count(); ++tab) {
        QWidget* sheet = PageControl1->widget(tab);
        for (const TPC* panel : PanelsOfSheet(sheet)) {
            // Panes start checked if they are members when broadcast is on, or if they are in the
            // current tab when it is off.
            const bool member = Broadcast.On() ? Broadcast.Contains(panel->Index)
                                               : sheet == PageControl1->currentWidget();
            entries.push_back({panel->Index,
                               PageControl1->tabText(tab) + " - " +
                                   QString::fromStdString(panel->Connection->Name),
                               member});
        }
    }
    // Cancelling leaves the broadcast as it was.
    if (const auto chosen = TBroadcastDialog::Ask(this, entries)) SetBroadcast(*chosen);
}

void TMainForm::SetBroadcast(const std::vector<int>& members) {
    // Start's result is not checked here, and the display is refreshed either way.
    Broadcast.Start(members);
    ShowBroadcast();
}

void TMainForm::LeaveBroadcast(TPC* panel) {
    if (panel) Broadcast.Leave(panel->Index);
    ShowBroadcast();
}

void TMainForm::ShowBroadcast() {
    for (int tab = 0; tab < PageControl1->count(); ++tab) {
        TPaneArea* area = AreaOf(PageControl1->widget(tab));
        if (!area) continue;
        std::vector<const TPC*> receivers;
        for (const TPC* panel : area->Panels())
            if (Broadcast.Contains(panel->Index)) receivers.push_back(panel);
        area->MarkBroadcast(receivers);
    }
    Bars.Broadcast->setChecked(Broadcast.On());
    QLabel* label = Bars.BroadcastPanel;
    QStringList names;
    // The count and tooltip include only members whose panel still exists, and the label is hidden
    // while broadcast is off.
    for (int index : Broadcast.Members())
        if (const TPC* panel = Connections.Item(index))
            names << QString::fromStdString(panel->Connection->Name);
    label->setText(QString("Broadcast to %1 panes").arg(names.size()));
    label->setToolTip(names.join("\n"));
    label->setVisible(Broadcast.On());
}

std::vector<TPC*> TMainForm::BroadcastReceivers() const {
    std::vector<TPC*> receivers;
    // With no current pane, no pane receives, and the current pane is never among its own
    // receivers.
    if (!CurrentPanel) return receivers;
    // A receiver that is not connected misses the input, as its own keys would be refused
    // then; one that runs a hidden command holds it (TPC::SendOrHold).
    for (int index : Broadcast.OthersFor(CurrentPanel->Index))
        if (TPC* panel = Connections.Item(index); panel && panel->State == 3)
            receivers.push_back(panel);
    return receivers;
}

} // namespace korvane
