// Local shell tabs in the running main window: "--local-shell" and "New local shell".
// The shells start in a fresh HOME.
#include "MainWindowFixture.h"
#include "korvane/FileView.h"
#include "korvane/QuickTypeBar.h"
#include "korvane/SnippetRunner.h"
#include "snippets/dialogs/SnippetParseDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace korvane;
using namespace korvane::testing;
using testpeers::WriteTextFile;

namespace {

// HOME for the shells of one test.
struct THome {
    THome() : Old(std::getenv("HOME") ? std::getenv("HOME") : "") {
        ::setenv("HOME", Folder.Path().c_str(), 1);
    }
    ~THome() { ::setenv("HOME", Old.c_str(), 1); }
    testpeers::TPeerFolder Folder;
    std::string Old;
};

int Count(const std::vector<QString>& dialogs, const char* name) {
    return static_cast<int>(std::count(dialogs.begin(), dialogs.end(), QString(name)));
}

TEST(LocalShellTab, ArgumentAndCommandOpenUnsavedLocalShellsThatEndWithTheirTabs) {
    THome home;
    TMainWindowFixture f;
    f.AddConnection("saved", 1, 3);
    TMainForm& w = f.Start({"--local-shell"});
    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));
    EXPECT_EQ(w.PageControl1->tabText(0), "Local shell");
    w.Bars.NewLocalShell->trigger();
    ASSERT_EQ(w.TabCount(), 2);
    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));
    ASSERT_TRUE(WaitFor([&] { return !w.Timer1.isActive(); }));
    EXPECT_EQ(Count(f.DialogClasses, "korvane::TFormConnection"), 0);
    ASSERT_EQ(w.ConnectionList.Count(), 1); // neither is saved
    EXPECT_EQ(w.ConnectionList.Item(0)->Name, "saved");

    const std::vector<pid_t> shells = testpeers::Descendants(::getpid());
    EXPECT_EQ(shells.size(), 2u);
    while (w.TabCount() > 0)
        w.CloseTab(w.PageControl1->currentWidget());
    for (pid_t shell : shells) // reaped: not even a zombie is left
        EXPECT_NE(::access(("/proc/" + std::to_string(shell)).c_str(), F_OK), 0) << shell;
}

} // namespace
