// Local shell tabs in the running main window: the first start, "--local-shell" and
// "New local shell", and the File View, QuickType and snippets in a local tab. The
// shells start in a fresh HOME.
#include "MainWindowFixture.h"
#include "korvane/FileView.h"
#include "korvane/QuickTypeBar.h"
#include "korvane/SnippetRunner.h"
#include "ui/Text.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace korvane;
using namespace korvane::testing;
using testpeers::ReadTextFile;
using testpeers::WriteTextFile;

namespace {

std::vector<std::string> Shown(const TMainForm& w) {
    std::vector<std::string> names;
    for (int i = 0; i < w.FileView->TV_FileView->topLevelItemCount(); ++i)
        names.push_back(w.FileView->TV_FileView->topLevelItem(i)->text(0).toStdString());
    return names;
}

bool Lists(const TMainForm& w, const std::string& name) {
    const auto names = Shown(w);
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::vector<std::string> Texts(const QMenu& menu) {
    std::vector<std::string> texts;
    for (const QAction* a : menu.actions())
        texts.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    return texts;
}

int Count(const std::vector<QString>& dialogs, const char* name) {
    return static_cast<int>(std::count(dialogs.begin(), dialogs.end(), QString(name)));
}

TEST(LocalShellTab, FirstStartOpensAWorkingLocalShellAndTheExamples) {
    THome home;
    WriteTextFile(home.Folder.File("notes.txt"), "first-line\nlast-line\n");
    std::filesystem::create_directory(home.Folder.File("sub dir"));
    WriteTextFile(home.Folder.File("sub dir/inner.txt"), "");
    TMainWindowFixture f;
    f.WriteConnectionsFile = false; // and no snippets.ini either
    TMainForm& w = f.Start({});
    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));
    TPC& panel = *w.CurrentPanel;
    EXPECT_EQ(w.PageControl1->tabText(0), "Local shell");
    EXPECT_EQ(w.TabCount(), 1);

    // The File View lists the shell's folder, as over SSH.
    ASSERT_TRUE(WaitFor([&] { return Lists(w, "notes.txt") && !w.FileView->FileViewBusy; }));
    EXPECT_EQ(w.FileView->Edit_CurrDir->currentText().toStdString(), home.Folder.Path());
    auto select = [&](const char* name) {
        QTreeWidgetItem* item = w.FileView->TV_FileView->findItems(name, Qt::MatchExactly).value(0);
        ASSERT_NE(item, nullptr) << name;
        w.FileView->TV_FileView->setCurrentItem(item);
        item->setSelected(true);
    };
    auto settled = [&] {
        return !w.FileView->FileViewBusy && !panel.IsLocked() && !panel.Session().ListingDue();
    };
    select("sub dir");
    w.FileView->TV_FileViewDblClick();
    ASSERT_TRUE(WaitFor([&] { return Lists(w, "inner.txt") && settled(); }));
    w.FileView->Btn_DirUpClick();
    ASSERT_TRUE(WaitFor([&] { return Lists(w, "notes.txt") && settled(); }));
    // No login asked, and the connection manager stays shut: something was opened.
    ASSERT_TRUE(WaitFor([&] { return !w.Timer1.isActive(); }));
    EXPECT_EQ(f.DialogClasses, std::vector<QString>{});
    EXPECT_FALSE(w.Bars.dxBarLargeButton12->isEnabled()); // no SFTP here

    TSSHConnectionList saved;
    saved.LoadFromFile(f.Folder().File("conn.ini"));
    ASSERT_EQ(saved.Count(), 1);
    EXPECT_EQ(saved.Item(0)->Name, "Local shell");
    EXPECT_EQ(saved.Item(0)->Protocol, LocalShellProtocol);

    w.pnl_quicktype->CmdEdit->setText("echo quick-$((6*7))");
    w.SendButtonClick();
    ASSERT_TRUE(WaitForText(panel, "quick-42")) << ScreenText(panel);

    // The examples: one group on the bar, and the File View's menus.
    const QList<QAction*> bar = w.Bars.SnippetsBar->actions();
    ASSERT_EQ(bar.size(), 2);
    EXPECT_EQ(bar[1]->text(), "Examples");
    select("notes.txt");
    ASSERT_TRUE(w.Snippets->TV_FileViewContextPopup(QPoint(10, 10)));
    QMenu& popup = *w.Snippets->Popup_fileview;
    ASSERT_EQ(Texts(popup),
              (std::vector<std::string>{"Edit Text File", "-", "Follow the end of the file", "-",
                                        "Download...", "Upload...", "Upload Folder..."}));
    EXPECT_FALSE(popup.actions()[0]->isEnabled()); // Pellinor works over SFTP only
    EXPECT_TRUE(popup.actions()[4]->isEnabled());  // a local copy
    std::vector<std::string> rows;
    f.OnDialog = AnswerFillIn(&rows, "1");
    popup.actions()[2]->trigger();
    EXPECT_EQ(rows, (std::vector<std::string>{"Lines=50", "File='notes.txt'"}));
    ASSERT_TRUE(WaitForText(panel, "\nlast-line")) << ScreenText(panel);
    EXPECT_EQ(Occurrences(ScreenText(panel), "first-line"), 0);
    if (const char* dir = std::getenv("KORVANE_SHOT_DIR")) // a picture when one is asked for
        w.grab().save(QString("%1/korvane-local-shell.png").arg(dir));
}

// Hostile folder names through the widgets as a person uses them: a double click, the
// directory box typed into and Enter, and a snippet's CONTEXT. Each folder is entered;
// what the line editor would have taken as keys (^U kills the line, 0xA3 is Meta-# in
// the C locale) never acts, and nothing else runs. A path that cannot be sent safely is
// refused in the status bar.
TEST(LocalShellTab, HostileFolderNamesAreEnteredAndNothingElseRuns) {
    THome home;
    const std::string killLine = "x\x15touch PWNED #", meta = "x\xA3touch PWNED #",
                      typed = "a;touch PWNED";
    for (const std::string& name : {killLine, meta, typed})
        ASSERT_TRUE(std::filesystem::create_directory(home.Folder.File(name)));
    const auto pwned = [&] {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home.Folder.Path()))
            if (entry.path().filename() == "PWNED") return true;
        return false;
    };
    TMainWindowFixture f;
    WriteTextFile(f.Folder().File("snippets.ini"),
                  "<SNIPPET_GROUP><POPUPFOLDERS><NAME>Folders</NAME><SNIPPET><NAME>Enter</NAME>"
                  "<CMD>cd <CONTEXT:F></CMD><WINDOW 0><INVALIDATE 1></SNIPPET>"
                  "</SNIPPET_GROUP>\r\n");
    TMainForm& w = f.Start({"--local-shell"});
    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));
    TPC& panel = *w.CurrentPanel;
    TFileView& view = *w.FileView;
    const auto settledIn = [&](const std::string& name) {
        return WaitFor([&] {
            const std::string dir = name.empty() ? home.Folder.Path() : home.Folder.File(name);
            return panel.CurrentDir() == dir && !view.FileViewBusy && !panel.IsLocked() &&
                   !panel.Session().ListingDue();
        });
    };
    ASSERT_TRUE(settledIn("")) << ScreenText(panel);
    const auto item = [&](const char* shown) {
        QTreeWidgetItem* found = view.TV_FileView->findItems(shown, Qt::MatchExactly).value(0);
        EXPECT_NE(found, nullptr) << shown;
        return found;
    };

    // A click, then a double click, with the mouse; the list shows the control byte as such.
    QTreeWidgetItem* killItem = item("x\\x15touch PWNED #");
    ASSERT_NE(killItem, nullptr);
    view.TV_FileView->scrollToItem(killItem);
    const QPoint at = view.TV_FileView->visualItemRect(killItem).center();
    QTest::mouseClick(view.TV_FileView->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view.TV_FileView->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(settledIn(killLine)) << ::testing::PrintToString(panel.CurrentDir());

    // Keys typed into the directory box, then Enter, where the box has the focus.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    view.Edit_CurrDir->setFocus();
    QWidget* box = QApplication::focusWidget();
    ASSERT_EQ(box, view.Edit_CurrDir); // its line edit passes the focus on to it
    view.Edit_CurrDir->clearEditText();
    QTest::keyClicks(box, QString::fromStdString(home.Folder.File(typed)));
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(settledIn(typed)) << ScreenText(panel);

    // The snippet's CONTEXT value from the pop-up of the listed folder.
    ASSERT_TRUE(WaitFor([&] { return panel.HoldTicks() == 0; }));
    view.Btn_DirUpClick();
    ASSERT_TRUE(settledIn(""));
    QTreeWidgetItem* metaItem = item("x\\xA3touch PWNED #");
    ASSERT_NE(metaItem, nullptr);
    view.TV_FileView->setCurrentItem(metaItem);
    ASSERT_TRUE(w.Snippets->TV_FileViewContextPopup(QPoint(10, 10)));
    w.Snippets->Popup_fileview->actions().value(0)->trigger();
    ASSERT_TRUE(settledIn(meta)) << ScreenText(panel);
    EXPECT_FALSE(pwned()) << ScreenText(panel);

    // A path too long for every line editor is refused, and said so.
    view.Edit_CurrDir->clearEditText();
    QTest::keyClicks(box, "/" + QString(int(MaxShellWord), 'a'));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(w.statusBar()->currentMessage(), FromBytes(ShellRefusalTooLong));
    EXPECT_FALSE(view.FileViewBusy);
    EXPECT_FALSE(panel.IsBusy());
}

// The File View follows the directory the shell reports at its prompt (OSC 7) and runs
// no pwd for it: here pwd names a wrong folder. A report the check refuses, or one naming
// another host than the shell's first report, leaves the folder to pwd again.
TEST(LocalShellTab, FileViewFollowsTheShellsDirectoryReports) {
    THome home;
    ASSERT_TRUE(std::filesystem::create_directory(home.Folder.File("reported dir")));
    WriteTextFile(home.Folder.File("reported dir/inside.txt"), "");
    TMainWindowFixture f;
    f.Settings.MainFormCloseWarning = false;
    TMainForm& w = f.Start({"--local-shell"});
    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));
    TPC& panel = *w.CurrentPanel;
    TFileView& view = *w.FileView;
    const auto settledIn = [&](const std::string& dir) {
        return WaitFor([&] {
            return panel.CurrentDir() == dir && !view.FileViewBusy && !panel.IsLocked() &&
                   !panel.Session().ListingDue() && panel.HoldTicks() == 0;
        });
    };
    ASSERT_TRUE(settledIn(home.Folder.Path())) << ScreenText(panel);
    const auto shownDir = [&] { return view.Edit_CurrDir->currentText().toStdString(); };
    // A line that changes no folder, run to its prompt; a "cd" follows on a line of its own.
    int lines = 0;
    const auto run = [&](const QString& line) {
        const std::string done = "done" + std::to_string(++lines);
        Type(panel, line + QString("; echo done$((%1))\r").arg(lines));
        return WaitFor([&] {
            return ScreenText(panel).find(done) != std::string::npos &&
                   panel.Session().Terminal().AtPrompt();
        });
    };
    // Enter once the shell echoed the line, as a person types: the line is read off the
    // screen to see the "cd".
    const auto cd = [&](const QString& to) {
        Type(panel, "cd " + to);
        ASSERT_TRUE(WaitFor([&] {
            std::string screen = ScreenText(panel);
            while (!screen.empty() && (screen.back() == ' ' || screen.back() == '\n'))
                screen.pop_back();
            return screen.ends_with("# cd " + to.toStdString());
        }));
        Type(panel, "\r");
    };

    ASSERT_TRUE(run("pwd() { echo /wrong; }; r() { printf '\\033]7;%s\\033\\\\' \"$1\"; }"));
    ASSERT_TRUE(run("PROMPT_COMMAND='r \"file://reporter$PWD\"'"));
    cd("'reported dir'");
    const std::string reported = home.Folder.File("reported dir");
    ASSERT_TRUE(settledIn(reported)) << ScreenText(panel);
    EXPECT_TRUE(WaitFor([&] { return Lists(w, "inside.txt"); }));
    EXPECT_EQ(shownDir(), reported);
    ASSERT_EQ(panel.Session().ReportingHost(), std::optional<std::string>("reporter"));

    // A control byte encoded in the path: refused, and pwd is asked.
    ASSERT_TRUE(run("PROMPT_COMMAND='r file://reporter/tmp/x%0Atouch%20PWNED'"));
    cd("..");
    ASSERT_TRUE(settledIn("/wrong")) << ScreenText(panel);
    EXPECT_TRUE(WaitFor([&] { return Lists(w, "reported dir"); }));
    EXPECT_EQ(shownDir(), "/wrong");
    EXPECT_FALSE(std::filesystem::exists(home.Folder.File("PWNED")));
    EXPECT_FALSE(std::filesystem::exists("/tmp/x\ntouch PWNED"));

    // Another host's report of a real folder: not the shell's, so pwd again.
    ASSERT_TRUE(run("pwd() { echo /wrong2; }; PROMPT_COMMAND='r \"file://elsewhere$PWD\"'"));
    cd("'reported dir'");
    ASSERT_TRUE(settledIn("/wrong2")) << ScreenText(panel);
    EXPECT_TRUE(WaitFor([&] { return Lists(w, "inside.txt"); }));

    // The shell's host once more: its report is taken again.
    ASSERT_TRUE(run("PROMPT_COMMAND='r \"file://reporter$PWD\"'"));
    cd(".");
    ASSERT_TRUE(settledIn(reported)) << ScreenText(panel);
    EXPECT_EQ(shownDir(), reported);
}

// Refresh pressed, or a listing due, while a command runs: the listing waits for the prompt
// that ends it, so it is never typed into the running command and none of the command's
// output is taken for the listing's.
TEST(LocalShellTab, AListingWaitsForTheRunningCommandsPrompt) {
    THome home;
    WriteTextFile(home.Folder.File("listed.txt"), "");
    TMainWindowFixture f;
    f.Settings.MainFormCloseWarning = false;
    TMainForm& w = f.Start({"--local-shell"});
    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));
    TPC& panel = *w.CurrentPanel;
    ASSERT_TRUE(WaitFor([&] { return Lists(w, "listed.txt") && !w.FileView->FileViewBusy; }));
    Type(panel, "echo st''art; sleep 1; awk 'BEGIN { for (i = 1; i <= 30000; i++) print "
                "\"flood\", i * 2 }'\r");
    ASSERT_TRUE(WaitForText(panel, "\nstart\n")) << ScreenText(panel);
    w.FileView->Btn_RefreshClick();
    EXPECT_EQ(w.statusBar()->currentMessage(), "The folder is listed at the shell's next prompt.");
    EXPECT_TRUE(panel.Session().ListingDue());
    ASSERT_TRUE(WaitForText(panel, "\nflood 60000\n")) << ScreenText(panel);
    EXPECT_TRUE(WaitFor([&] { return !panel.Session().ListingDue() && !w.FileView->FileViewBusy; }))
        << ScreenText(panel);
    EXPECT_EQ(ScreenText(panel).find("ls -1ap"), std::string::npos);
}

// Save Scrollback: every line, the scrolled-off ones too, as Copy forms them, in UTF-8, in
// place of the chosen file's old content; a file that cannot be written is reported.
TEST(LocalShellTab, SaveScrollbackWritesEveryLineAsText) {
    THome home;
    TMainWindowFixture f;
    f.Settings.MainFormCloseWarning = false;
    TMainForm& w = f.Start({"--local-shell"});
    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));
    TPC& panel = *w.CurrentPanel;
    Type(panel,
         "for i in $(seq 1 80); do echo \"line $i\"; done; printf '\\303\\251t\\303\\251  \\n'\r");
    ASSERT_TRUE(WaitForText(panel, "\nline 80\n\xE9t\xE9")) << ScreenText(panel);
    ASSERT_LT(panel.Session().Terminal().Screen().Rows, 80); // line 1 scrolled off
    const std::string file = home.Folder.File("saved.txt");
    WriteTextFile(file, std::string(100000, 'x'));
    QString asked = file.c_str();
    TPrompts::SetValueHandler([&](const TValueRequest&) { return QVariant(asked); });
    w.Bars.SaveScrollback->trigger();
    const std::string saved = ReadTextFile(file);
    EXPECT_NE(saved.find("\nline 1\nline 2\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nline 80\n\xC3\xA9t\xC3\xA9\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find('x'), std::string::npos);
    EXPECT_EQ(saved.find('\r'), std::string::npos);
    EXPECT_TRUE(saved.ends_with("#\n")) << saved; // the prompt, no blank rows below it
    EXPECT_TRUE(f.Messages.empty());

    asked = QString::fromStdString(home.Folder.File("missing/saved.txt"));
    w.Bars.SaveScrollback->trigger();
    ASSERT_EQ(f.Messages.size(), 1u);
    EXPECT_TRUE(f.Messages[0].Text.contains("not saved")) << f.Messages[0].Text.toStdString();
    EXPECT_FALSE(std::filesystem::exists(home.Folder.File("missing")));
}

// A width change over a scrollback of over a million cells: Save Scrollback right after it
// writes every character, and once the panel's steps are done every row is cut at the
// new width with no character lost.
TEST(LocalShellTab, WidthChangesReflowTheWholeScrollback) {
    THome home;
    TMainWindowFixture f;
    f.Settings.MainFormCloseWarning = false;
    f.Settings.ScrollbackBuffer_size = 100000;
    TMainForm& w = f.Start({"--local-shell"});
    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));
    TPC& panel = *w.CurrentPanel;
    const TScreenBuffer& b = panel.Session().Terminal().Screen();
    constexpr int lines = 9000; // rows of a million and more cells
    Type(panel, "awk 'BEGIN { for (i = 1; i <= 9000; i++) printf \"%06d%0124d\\n\", i, 0 }'; "
                "echo end-$((6 * 7))\r");
    const auto onScreen = [&](const std::string& text) {
        std::string rows;
        for (int row = 0; row < b.Rows; ++row)
            for (const TScreenCell& cell : b.GetLine(row).Cells)
                rows += static_cast<char>(cell.Ch);
        return rows.find(text) != std::string::npos;
    };
    // A loaded machine takes its time over a megabyte.
    ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen("end-42"); }, 6 * WaitMs));
    std::string all; // every line's text, rows joined
    for (int i = 1; i <= lines; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "%06d", i);
        all += number + std::string(124, '0');
    }
    const auto joined = [](std::string text) {
        std::erase(text, '\n');
        return text;
    };
    ASSERT_NE(joined(ScreenText(panel)).find(all), std::string::npos);

    const int columns = b.Columns;
    w.resize(w.size() - QSize(w.width() / 3, 0));
    ASSERT_TRUE(WaitFor([&] { return b.Columns < columns; }));
    const std::string file = home.Folder.File("saved.txt");
    TPrompts::SetValueHandler([&](const TValueRequest&) { return QVariant(file.c_str()); });
    w.Bars.SaveScrollback->trigger();
    EXPECT_NE(joined(ReadTextFile(file)).find(all), std::string::npos);

    ASSERT_TRUE(WaitFor([&] { return !b.ScrollBack.Reflowing(); }));
    for (int row = -b.ScrollBackCount(); row < 0; ++row)
        ASSERT_EQ(b.GetLine(row).Cells.size(), static_cast<std::size_t>(b.Columns)) << row;
    EXPECT_NE(joined(ScreenText(panel)).find(all), std::string::npos);
    EXPECT_GE(b.ScrollBackCount() + b.Rows, lines * ((130 + b.Columns - 1) / b.Columns));
}

TEST(LocalShellTab, AnExistingEmptyFileIsTakenAsItIs) {
    THome home;
    TMainWindowFixture f; // writes an empty conn.ini
    WriteTextFile(f.Folder().File("snippets.ini"), "");
    TMainForm& w = f.Start({});
    ASSERT_TRUE(WaitFor([&] { return !w.Timer1.isActive(); }));
    EXPECT_EQ(w.TabCount(), 0);
    EXPECT_EQ(w.ConnectionList.Count(), 0);
    EXPECT_EQ(Count(f.DialogClasses, "korvane::TFormConnection"), 1);
    EXPECT_EQ(w.SnippetSystem->Count(), 0);
}

// A host's switch to 132 columns reaches the shell only where the user allows it, and the
// user's next resize gives the window's width back.
TEST(LocalShellTab, HostSwitchesTo132ColumnsWhereAllowed) {
    THome home;
    TMainWindowFixture f;
    f.Settings.MainFormCloseWarning = false;
    TMainForm& w = f.Start({"--local-shell"});
    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));
    TPC& panel = *w.CurrentPanel;
    const int own = panel.Session().Terminal().Screen().Columns;
    ASSERT_NE(own, 132);
    const auto columnsAfterSwitch = [&](const char* marker) {
        Type(panel, QString("printf '\\033[?3h'; echo %1\r").arg(marker));
        // The marker on a line of its own: the switch cleared the screen, maybe to its top.
        EXPECT_TRUE(WaitFor([&] {
            const std::string text = "\n" + ScreenText(panel);
            return text.find(std::string("\n") + marker + "\n") != std::string::npos;
        })) << ScreenText(panel);
        return panel.Session().Terminal().Screen().Columns;
    };
    EXPECT_EQ(columnsAfterSwitch("denied"), own);
    w.Configuration->AllowColumnSwitch = true;
    panel.ApplySettings();
    EXPECT_EQ(columnsAfterSwitch("allowed"), 132);
    Type(panel, "stty size\r");
    EXPECT_TRUE(WaitForText(panel, " 132\n")) << "the shell was not told";
    w.resize(w.size() + QSize(10, 0));
    ASSERT_TRUE(WaitFor([&] { return panel.Session().Terminal().Screen().Columns != 132; }));
}

TEST(LocalShellTab, ArgumentAndCommandOpenUnsavedLocalShellsThatEndWithTheirTabs) {
    THome home;
    TMainWindowFixture f;
    f.AddConnection("saved", 1, 3);
    TMainForm& w = f.Start({"--local-shell"});
    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));
    EXPECT_EQ(w.PageControl1->tabText(0), "Local shell");
    ASSERT_TRUE(WaitFor([&] { return !w.FileView->Edit_CurrDir->currentText().isEmpty(); }));
    w.Bars.NewLocalShell->trigger();
    ASSERT_EQ(w.TabCount(), 2);
    // The new tab shows no folder of the first one while it starts.
    EXPECT_EQ(w.FileView->Edit_CurrDir->currentText(), QString());
    EXPECT_EQ(w.FileView->TV_FileView->topLevelItemCount(), 0);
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
