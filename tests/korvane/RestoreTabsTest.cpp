// Tabs restored at start on the real main window: what comes back after a close and after
// the program was killed, connections that start only when their tab is shown, a saved
// connection that is gone, an unreadable state file and the question at start.
#include "MainWindowFixture.h"
#include "korvane/PaneArea.h"

#include <QProcess>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

// Last: it brings the korvane namespace into the global one.
#include "tools/ScreenDump.h"

using namespace korvane;
using namespace korvane::testing;
using testpeers::ReadTextFile;
using testpeers::WriteTextFile;

namespace {

bool AtPrompt(const TPC& panel) {
    const std::string text = ScreenText(panel);
    return panel.State == 3 &&
           (text.find("$ ") != std::string::npos || text.find("# ") != std::string::npos);
}

void QuietWindow(TMainWindowFixture& f) {
    f.Settings.MainFormCloseWarning = false;
    f.Settings.DisconnectWarning = false;
    f.Settings.Show_DirTab = false;
}

std::string StatePath(const TMainWindowFixture& f) {
    return f.Folder().File("tabs.state");
}

// The file holds what the window shows (it is written a moment after each change).
bool StateFileShows(const TMainWindowFixture& f, TMainForm& w) {
    return WaitFor([&] {
        return std::filesystem::exists(StatePath(f)) &&
               ReadTextFile(StatePath(f)) == RestoreStateText(w.CurrentTabsState());
    });
}

TRestoredPane SavedPane(const std::string& name) {
    TRestoredPane pane;
    pane.Kind = TRestoredPane::Saved;
    pane.SavedName = name;
    return pane;
}

// One tab: pane 0 left of pane 1.
TRestoredTab SideBySide(TRestoredPane left, TRestoredPane right) {
    TRestoredTab tab;
    tab.Layout.Split = TPaneSplit::SideBySide;
    tab.Layout.Shares = {0.5, 0.5};
    tab.Layout.Children.resize(2);
    tab.Layout.Children[0].Pane = 0;
    tab.Layout.Children[1].Pane = 1;
    tab.Panes = {std::move(left), std::move(right)};
    return tab;
}

TRestoredTab OneLocalShell() {
    TRestoredTab tab;
    tab.Layout.Pane = 0;
    tab.Panes.emplace_back();
    return tab;
}

} // namespace

// Three tabs: split panes of a saved and an unsaved local shell with a name, an unsaved
// SSH connection, a saved one. After a restart the state is the same to the last share
// and focus; only the tab shown connects, the others when shown.
TEST(RestoreTabs, RoundTripStartsOnlyTheTabShown) {
    THome home;
    TMainWindowFixture f;
    QuietWindow(f);
    f.AddConnection("saved shell", 0, LocalShellProtocol);
    TMainForm& w = f.Start({"--local-shell"});
    ASSERT_TRUE(WaitFor([&] { return w.CurrentPanel && AtPrompt(*w.CurrentPanel); }));
    QWidget* work = w.PageControl1->currentWidget();
    w.SplitPaneWith(TPaneSplit::SideBySide, w.ConnectionList.Item(0), 0);
    TPC* middle = w.SplitPane(TPaneSplit::Stacked);
    ASSERT_NE(middle, nullptr);
    w.ResizePane(TPaneDirection::Up);
    w.SetTabName(work, "work\ttab");
    // An unsaved SSH connection: its login prompt is turned down, so it never connects.
    w.QuickConnect("someone@127.0.0.1:1");
    w.CurrentPanel->Connection->Password = "not-kept";
    w.OpenInNewTab(0);
    w.PageControl1->tabBar()->moveTab(2, 1); // work, saved, quick
    w.FocusPane(middle);
    const std::string kept = RestoreStateText(w.CurrentTabsState());
    w.ReloadFiles(); // as when another instance saved: the saved connections are read anew
    EXPECT_EQ(RestoreStateText(w.CurrentTabsState()), kept);
    ASSERT_TRUE(StateFileShows(f, w));
    const std::string before = ReadTextFile(StatePath(f));
    EXPECT_EQ(before.find("not-kept"), std::string::npos);
    std::filesystem::perms mode = std::filesystem::status(StatePath(f)).permissions();
    EXPECT_EQ(mode, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    w.close();
    f.DialogClasses.clear();
    TMainForm& again = f.Start({});
    ASSERT_TRUE(WaitFor([&] { return again.TabCount() == 3; }));
    EXPECT_EQ(RestoreStateText(again.CurrentTabsState()), before);
    EXPECT_EQ(again.PageControl1->tabText(0), "work\ttab");
    EXPECT_EQ(again.PageControl1->currentIndex(), 0);
    EXPECT_TRUE(f.DialogClasses.empty()); // no connection manager over restored tabs

    const std::vector<TPC*> shown = again.PanelsOfSheet(again.PageControl1->widget(0));
    ASSERT_EQ(shown.size(), 3u);
    for (TPC* panel : shown)
        EXPECT_TRUE(WaitFor([&] { return AtPrompt(*panel); })) << ScreenText(*panel);
    EXPECT_EQ(shown[1]->Connection, again.ConnectionList.Item(0)); // the saved record itself
    TPC* hiddenSaved = again.PanelOfSheet(again.PageControl1->widget(1));
    TPC* hiddenQuick = again.PanelOfSheet(again.PageControl1->widget(2));
    EXPECT_EQ(hiddenQuick->Connection->Login, "someone");
    EXPECT_EQ(hiddenQuick->Connection->Port, 1);
    EXPECT_EQ(hiddenQuick->Connection->Password, "");
    // By now the shown tab's shells answered: the hidden ones would have started too.
    EXPECT_EQ(hiddenQuick->State, 0);
    EXPECT_EQ(hiddenSaved->State, 0);
    EXPECT_EQ(ScreenText(*hiddenSaved).find("Connecting"), std::string::npos);
    EXPECT_TRUE(f.DialogClasses.empty()); // not even the quick tab's login prompt

    again.PageControl1->setCurrentIndex(1);
    EXPECT_TRUE(WaitFor([&] { return AtPrompt(*hiddenSaved); })) << ScreenText(*hiddenSaved);
}

// With the setting on, each pane's lines come back with their colours, as kept at exit,
// in a packed file of the config folder (0600); off, nothing is kept.
TEST(RestoreTabs, TheScreenAndScrollbackComeBackWhenAsked) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        THome home;
        TMainWindowFixture f;
        QuietWindow(f);
        f.Settings.RestoreScrollback = on;
        TMainForm& w = f.Start({"--local-shell"});
        ASSERT_TRUE(WaitFor([&] { return w.CurrentPanel && AtPrompt(*w.CurrentPanel); }));
        TPC* right = w.SplitPane(TPaneSplit::SideBySide);
        ASSERT_TRUE(right && WaitFor([&] { return AtPrompt(*right); }));
        Type(*right, "for i in $(seq 1 300); do printf 'kept-%d \\033[31mred\\033[0m\\n' $i; "
                     "done\r");
        ASSERT_TRUE(WaitForText(*right, "\nkept-300 red")) << ScreenText(*right);
        ASSERT_TRUE(StateFileShows(f, w));
        w.close();

        const std::filesystem::path folder = f.Folder().File("scrollback");
        std::vector<std::filesystem::path> files;
        std::error_code none;
        for (const auto& entry : std::filesystem::directory_iterator(folder, none))
            files.push_back(entry.path());
        ASSERT_EQ(files.size(), on ? 2u : 0u);
        for (const auto& file : files)
            EXPECT_EQ(std::filesystem::status(file).permissions(),
                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

        TMainForm& again = f.Start({});
        ASSERT_TRUE(WaitFor([&] { return again.TabCount() == 1; }));
        const std::vector<TPC*> panes = again.PanelsOfSheet(again.PageControl1->widget(0));
        ASSERT_EQ(panes.size(), 2u);
        ASSERT_TRUE(WaitFor([&] { return AtPrompt(*panes[1]); })) << ScreenText(*panes[1]);
        const TScreenBuffer& b = panes[1]->Session().Terminal().Screen();
        const std::string all = ScreenText(b, true);
        EXPECT_EQ(all.find("\nkept-1 red\n") != std::string::npos, on) << all;
        EXPECT_EQ(all.find("\nkept-300 red\n") != std::string::npos, on);
        EXPECT_EQ(ScreenText(*panes[0]).find("kept-"), std::string::npos);
        if (on) EXPECT_NE(AttrText(b, true).find(" 1/d/-"), std::string::npos) << AttrText(b, true);
        again.close();
    }
}

// The program killed mid-session: the next start has what was last written.
TEST(RestoreTabs, AKilledProgramRestoresTheLastSavedState) {
    THome home;
    TMainWindowFixture f;
    QuietWindow(f);
    f.AddConnection("before the kill", 0, LocalShellProtocol);
    f.Settings.SaveToFile(f.Folder().File("settings.ini"));
    f.List.SaveToFile(f.Folder().File("conn.ini"));

    QProcess korvane;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    korvane.setProcessEnvironment(env);
    korvane.start(KORVANE_PROGRAM,
                  {"--config-dir", QString::fromStdString(f.Folder().Path()), "-c0"});
    ASSERT_TRUE(korvane.waitForStarted(WaitMs));
    const bool written = WaitFor([&] {
        return std::filesystem::exists(StatePath(f)) &&
               ReadTextFile(StatePath(f)).find("before the kill") != std::string::npos;
    });
    korvane.kill(); // SIGKILL: no closing, no last save
    korvane.waitForFinished(WaitMs);
    ASSERT_TRUE(written);

    TMainForm& w = f.Start({});
    ASSERT_TRUE(WaitFor([&] { return w.TabCount() == 1 && w.CurrentPanel; }));
    EXPECT_EQ(w.CurrentPanel->Connection->Name, "before the kill");
    EXPECT_TRUE(WaitFor([&] { return AtPrompt(*w.CurrentPanel); })) << ScreenText(*w.CurrentPanel);
}

// A saved connection deleted since: its pane says so and stays closed, while its neighbour
// connects; the state keeps naming it.
TEST(RestoreTabs, AGoneSavedConnectionIsAClosedPaneThatSaysSo) {
    THome home;
    TMainWindowFixture f;
    QuietWindow(f);
    TRestoreState state;
    state.Tabs.push_back(SideBySide(SavedPane("deleted one"), TRestoredPane{}));
    WriteTextFile(StatePath(f), RestoreStateText(state));
    TMainForm& w = f.Start({});
    ASSERT_TRUE(WaitFor([&] { return w.TabCount() == 1; }));
    const std::vector<TPC*> panes = w.PanelsOfSheet(w.PageControl1->widget(0));
    ASSERT_EQ(panes.size(), 2u);
    EXPECT_TRUE(WaitFor([&] { return AtPrompt(*panes[1]); })) << ScreenText(*panes[1]);
    std::string said = ScreenText(*panes[0]);
    std::erase(said, '\n'); // the line wraps at the pane's width
    EXPECT_NE(said.find("The saved connection \"deleted one\" no longer exists: this pane stays "
                        "closed."),
              std::string::npos)
        << said;
    EXPECT_EQ(panes[0]->State, 0);
    w.FocusPane(panes[0]);
    QCoreApplication::processEvents();
    EXPECT_EQ(panes[0]->State, 0);
    EXPECT_EQ(w.CurrentTabsState().Tabs[0].Panes[0].Kind, TRestoredPane::Saved);
    EXPECT_EQ(w.CurrentTabsState().Tabs[0].Panes[0].SavedName, "deleted one");
}

// An unreadable state file goes aside with a message; the start goes on as without one.
TEST(RestoreTabs, AnUnreadableStateFileIsSetAside) {
    TMainWindowFixture f;
    QuietWindow(f);
    const std::string garbage = "korvane-tabs 1\ncurrent\t0\ntab\t\nlayout\th(0.5 0\n";
    WriteTextFile(StatePath(f), garbage);
    TMainForm& w = f.Start({});
    ASSERT_TRUE(WaitFor([&] { return !f.DialogClasses.empty(); })); // the connection manager
    EXPECT_EQ(w.TabCount(), 0);
    EXPECT_EQ(ReadTextFile(StatePath(f) + ".bad"), garbage);
    const QString message = w.statusBar()->currentMessage();
    EXPECT_TRUE(message.contains("could not be read") && message.contains("tabs.state.bad"))
        << message.toStdString();
    EXPECT_TRUE(f.Messages.empty());
}

// Never reads nothing; ask reopens on Yes only.
TEST(RestoreTabs, TheSettingDecidesAndAskAsksOnce) {
    const struct {
        std::int32_t Mode;
        QMessageBox::StandardButton Answer;
        int Questions, Tabs;
    } cases[] = {
        {TUserConfiguration::RestoreTabsNever, QMessageBox::Yes, 0, 0},
        {TUserConfiguration::RestoreTabsAsk, QMessageBox::No, 1, 0},
        {TUserConfiguration::RestoreTabsAsk, QMessageBox::Yes, 1, 2},
        {TUserConfiguration::RestoreTabsAlways, QMessageBox::No, 0, 2},
    };
    for (const auto& c : cases) {
        THome home;
        TMainWindowFixture f;
        QuietWindow(f);
        f.Settings.RestoreTabs = c.Mode;
        f.Answer = [&](const TMessageRequest&) { return c.Answer; };
        TRestoreState state;
        state.Tabs = {OneLocalShell(), OneLocalShell()};
        const std::string text = RestoreStateText(state);
        WriteTextFile(StatePath(f), text);
        TMainForm& w = f.Start({});
        // The start is over when tabs came back or the connection manager was shown.
        ASSERT_TRUE(WaitFor([&] { return w.TabCount() > 0 || !f.DialogClasses.empty(); }));
        EXPECT_EQ(int(f.Messages.size()), c.Questions) << c.Mode;
        EXPECT_EQ(w.TabCount(), c.Tabs) << c.Mode;
        if (c.Mode == TUserConfiguration::RestoreTabsNever)
            EXPECT_EQ(ReadTextFile(StatePath(f)), text); // left for a later choice
    }
}
