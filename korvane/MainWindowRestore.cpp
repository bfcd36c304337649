// The tabs that come back at start: the state file written whenever the tabs change, and
// reopening its tabs, whose connections start when each tab is first shown.
#include "config/AtomicFile.h"
#include "korvane/MainWindow.h"
#include "korvane/PaneArea.h"
#include "korvane/SavedScrollback.h"
#include "ui/Prompts.h"
#include "view/TerminalView.h"

#include <QTabWidget>
#include <algorithm>
#include <filesystem>

namespace korvane {
namespace {

constexpr std::size_t ScrollbackPerTab = 16u << 20;

std::filesystem::path ScrollbackFolder(const std::string& configFolder) {
    return std::filesystem::path(configFolder) / "scrollback";
}

TRestoredPane SavedPane(const std::string& name) {
    TRestoredPane pane;
    pane.Kind = TRestoredPane::Saved;
    pane.SavedName = name;
    return pane;
}

} // namespace

std::string TMainForm::TabsStatePath() const {
    return (std::filesystem::path(ConfigFolder) / "tabs.state").string();
}

TRestoreState TMainForm::CurrentTabsState() const {
    TRestoreState state;
    for (int t = 0; t < PageControl1->count(); ++t) {
        const QWidget* sheet = PageControl1->widget(t);
        const TPaneArea* area = AreaOf(sheet);
        if (!area) continue; // a tab whose panel could not even be created
        if (sheet == PageControl1->currentWidget()) state.Current = int(state.Tabs.size());
        const TPaneLayout& layout = area->Layout();
        const std::vector<int> ids = layout.Panes();
        TRestoredTab& tab = state.Tabs.emplace_back();
        tab.Name = UserTabName(sheet).toStdString();
        tab.Layout = PaneTreeOf(layout, ids);
        for (std::size_t slot = 0; slot < ids.size(); ++slot) {
            const TPC* panel = Connections.Item(ids[slot]);
            if (ids[slot] == layout.Focused()) tab.Focused = int(slot);
            if (ids[slot] == layout.Zoomed()) tab.Zoomed = int(slot);
            TRestoredPane& pane = tab.Panes.emplace_back();
            const auto missing = MissingSaved.find(ids[slot]);
            // Still the pane of a gone connection (it may come back to conn.ini), or one of
            // the list: by its record, or by name once the list was read again or the
            // pane runs on a copy.
            const bool saved =
                (missing != MissingSaved.end() && missing->second == panel->Connection) ||
                SavedIndexOf(panel->Connection) >= 0 ||
                RestoredRecord(SavedPane(panel->Connection->Name)) != nullptr;
            if (saved) {
                pane.Kind = TRestoredPane::Saved;
                pane.SavedName = panel->Connection->Name;
            } else {
                pane = UnsavedPane(*panel->Connection);
            }
        }
    }
    return state;
}

void TMainForm::TabsChanged() {
    if (TabsStateSettled) TabsStateTimer.start();
}

void TMainForm::SaveTabsState() {
    if (!TabsStateSettled || Configuration->RestoreTabs == TUserConfiguration::RestoreTabsNever)
        return;
    const std::string text = RestoreStateText(CurrentTabsState());
    if (text == LastTabsState) return;
    try {
        WriteFileAtomically(TabsStatePath(), text, 0600);
        LastTabsState = text;
    } catch (const TFileError& e) {
        // Not worth a message box at every tab change; the next change tries again.
        ShowStatusMessage(QString::fromLocal8Bit(e.what()));
    }
}

bool TMainForm::RestoreTabs() {
    const std::int32_t mode = Configuration->RestoreTabs;
    if (mode == TUserConfiguration::RestoreTabsNever) return false;
    const std::string path = TabsStatePath();
    TRestoreState state;
    try {
        std::string text;
        if (!ReadWholeFile(path, text)) return false;
        state = ParseRestoreState(text);
        LastTabsState = text; // what is on disk, and what names its scrollbacks
    } catch (const std::exception& e) {
        // Set aside, so that it stands in the way of no later start; when even that fails,
        // the next state written replaces it.
        const std::string aside = path + ".bad";
        std::error_code failed;
        std::filesystem::rename(path, aside, failed);
        ShowStatusMessage(
            QString("The tabs of the last session could not be read (%1): the "
                    "file was set aside as %2.")
                .arg(QString::fromLocal8Bit(e.what()), QString::fromStdString(aside)));
        return false;
    }
    if (state.Tabs.empty()) return false;
    if (mode == TUserConfiguration::RestoreTabsAsk &&
        !TPrompts::Ask(this, "Restore tabs",
                       QString("Reopen the %1 tabs that were open when Korvane last closed?")
                           .arg(state.Tabs.size())))
        return false;

    Restoring = true;
    std::vector<QWidget*> sheets;
    for (std::size_t t = 0; t < state.Tabs.size(); ++t) {
        try {
            if (QWidget* sheet = RestoreTab(state.Tabs[t])) {
                sheets.push_back(sheet);
                RestoreScrollbacks(LastTabsState, int(t), sheet);
            }
        } catch (const std::exception&) {
            // A tab that cannot be made again stays out; the start goes on with the others.
        }
    }
    Restoring = false;
    if (sheets.empty()) return false;
    QWidget* current = sheets[std::size_t(std::clamp(state.Current, 0, int(sheets.size()) - 1))];
    FocusPane(AreaOf(current)->Focused());
    if (!MissingSaved.empty())
        ShowStatusMessage(QString("%1 restored panes stay closed: their saved connections no "
                                  "longer exist.")
                              .arg(MissingSaved.size()));
    if (Configuration->RestoreConnectAll) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                const std::set<int> all = std::exchange(PanesToStart, {});
                for (int index : all)
                    if (TPC* panel = Connections.Item(index))
                        Guard([&] { panel->OpenConnection(); });
            },
            Qt::QueuedConnection);
    }
    return true;
}

std::shared_ptr<TSSHConnection> TMainForm::RestoredRecord(const TRestoredPane& pane) const {
    switch (pane.Kind) {
    case TRestoredPane::LocalShell:
        return TSSHConnection::CreateLocalShell();
    case TRestoredPane::Unsaved:
        return TSSHConnection::CreateCopy(pane.Record);
    case TRestoredPane::Saved:
        for (int i = 0; i < ConnectionList.Count(); ++i)
            if (ConnectionList.Item(i)->Name == pane.SavedName) return ConnectionList.Item(i);
        break;
    }
    return nullptr;
}

QWidget* TMainForm::RestoreTab(const TRestoredTab& tab) {
    std::vector<TPC*> panels(tab.Panes.size(), nullptr);
    // Each pane waits for its tab to be shown; a gone saved connection never starts.
    auto record = [&](int slot) {
        const TRestoredPane& pane = tab.Panes[std::size_t(slot)];
        std::shared_ptr<TSSHConnection> found = RestoredRecord(pane);
        if (!found) {
            found = std::make_shared<TSSHConnection>();
            found->Name = pane.SavedName;
        }
        return found;
    };
    auto prepare = [&](TPC* panel, int slot) {
        panels[std::size_t(slot)] = panel;
        const TRestoredPane& pane = tab.Panes[std::size_t(slot)];
        if (pane.Kind == TRestoredPane::Saved && SavedIndexOf(panel->Connection) < 0) {
            MissingSaved[panel->Index] = panel->Connection;
            panel->Session().Show("The saved connection \"" + pane.SavedName +
                                  "\" no longer exists: this pane stays closed.\r\n");
        } else {
            PanesToStart.insert(panel->Index);
        }
    };

    const int first = FirstPaneOf(tab.Layout);
    std::exception_ptr ignored; // nothing connects yet, so nothing fails
    TPC* firstPanel = OpenTab(record(first), ignored, false);
    if (!firstPanel) return nullptr;
    prepare(firstPanel, first);
    QWidget* sheet = SheetOfPanel(firstPanel);
    TPaneArea* area = AreaOf(sheet);
    for (const TSplitStep& step : SplitStepsOf(tab.Layout)) {
        TPC* beside = panels[std::size_t(step.Beside)];
        if (!beside) continue;
        const int slot = static_cast<int>(Connections.Items.size());
        Connections.Open(record(step.NewPane), *this, area, false);
        TPC* panel = Connections.Item(slot);
        WirePanel(panel);
        area->Focus(beside);
        area->Split(step.Split, panel);
        prepare(panel, step.NewPane);
    }
    area->RestoreShares(tab.Layout);
    TPC* focused = panels[std::size_t(tab.Focused)] ? panels[std::size_t(tab.Focused)] : firstPanel;
    area->Focus(focused);
    if (tab.Zoomed >= 0) area->ToggleZoom();
    // Opening made the tab current with its first pane: only another pane needs the focus.
    if (focused != firstPanel) FocusPane(focused);
    if (!tab.Name.empty()) SetTabName(sheet, QString::fromStdString(tab.Name));
    return sheet;
}

void TMainForm::SaveScrollbacks() {
    const TUserConfiguration& c = *Configuration;
    const std::filesystem::path folder = ScrollbackFolder(ConfigFolder);
    std::error_code ignored;
    // Those of an older state are of no use any more, and neither are any when it is off.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        if (entry.path().filename().string().starts_with("scrollback-"))
            std::filesystem::remove(entry.path(), ignored);
    if (!c.RestoreScrollback || c.RestoreTabs == TUserConfiguration::RestoreTabsNever ||
        LastTabsState.empty())
        return;
    std::filesystem::create_directory(folder, ignored);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ignored);
    int tab = 0;
    for (int t = 0; t < PageControl1->count(); ++t) {
        const TPaneArea* area = AreaOf(PageControl1->widget(t));
        if (!area) continue; // as CurrentTabsState counts them
        const std::vector<int> ids = area->Layout().Panes();
        for (std::size_t slot = 0; slot < ids.size(); ++slot) {
            TPC* panel = Connections.Item(ids[slot]);
            if (!panel || !panel->SearchedView()) continue;
            panel->Session().FinishReflow();
            const std::string packed =
                PackScrollback(panel->SearchedView()->AllAnsi(), ScrollbackPerTab / ids.size());
            try {
                WriteFileAtomically(
                    (folder / ScrollbackFileName(LastTabsState, tab, int(slot))).string(), packed,
                    0600);
            } catch (const TFileError&) {
                // At exit there is nobody to tell; the tab comes back without its lines.
            }
        }
        ++tab;
    }
}

void TMainForm::RestoreScrollbacks(const std::string& stateText, int tab, QWidget* sheet) {
    if (!Configuration->RestoreScrollback) return;
    const std::vector<int> ids = AreaOf(sheet)->Layout().Panes();
    for (std::size_t slot = 0; slot < ids.size(); ++slot) {
        TPC* panel = Connections.Item(ids[slot]);
        std::string packed;
        if (!panel || MissingSaved.contains(panel->Index) ||
            !ReadWholeFile(
                (ScrollbackFolder(ConfigFolder) / ScrollbackFileName(stateText, tab, int(slot)))
                    .string(),
                packed))
            continue;
        const std::string text = UnpackScrollback(packed);
        if (!text.empty()) panel->Session().Show(text);
    }
}

void TMainForm::StartShownPanes() {
    for (TPC* panel : PanelsOfSheet(PageControl1->currentWidget()))
        if (PanesToStart.erase(panel->Index)) Guard([&] { panel->OpenConnection(); });
}

} // namespace korvane
