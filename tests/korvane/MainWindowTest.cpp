// The main window without a peer: start-up choices, bar toggles and placement in
// settings.ini, the "SFTP" and "Help" buttons, and a second running instance.
#include "MainWindowFixture.h"
#include "dialogs/SettingsDialog.h"
#include "korvane/HelpAbout.h"
#include "korvane/InstanceSync.h"
#include "korvane/MenusAndBars.h"
#include "korvane/QuickTypeBar.h"
#include "view/TerminalView.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>
#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::testing;

namespace {

// Receives what the desktop would open.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    // Every URL passed to the handler, in the order it was opened.
    std::vector<QUrl> Urls;
public slots:
    // A slot, because QDesktopServices::setUrlHandler calls it by its name "Open".
    void Open(const QUrl& url) { Urls.push_back(url); }
};

// Counts how often the connection manager's dialog has been shown, using the class names the
// fixture records.
int ManagerShown(const TMainWindowFixture& f) {
    return static_cast<int>(
        std::count(f.DialogClasses.begin(), f.DialogClasses.end(), "korvane::TFormConnection"));
}

} // namespace

TEST(MainWindowStart, ArgumentThenAutoConnectThenConnectionManager) {
    // The argument picks a connection by index, so "-c1" opens "two". If the argument is unusable
    // ("-cx") or out of range ("-c5" with two connections), AutoConnect_To decides instead. When
    // neither gives a valid index (-1, or 7), the connection manager opens and no tab does.
    struct Case {
        std::vector<std::string> Args;
        int AutoConnect;
        const char* Tab; // nullptr: the connection manager instead
    } cases[] = {
        {{"-c1"}, -1, "two"},   {{"-c5"}, 0, "one"},   {{"-cx"}, 1, "two"},
        {{"-cx"}, -1, nullptr}, {{"-c5"}, 7, nullptr}, {{}, -1, nullptr},
    };
    for (const auto& c : cases) {
        TMainWindowFixture f;
        // Nothing listens on this port, so tabs can open without a peer.
        const int closedPort = testpeers::FreePort();
        f.AddConnection("one", closedPort, 3);
        f.AddConnection("two", closedPort, 3);
        f.Settings.AutoConnect_To = c.AutoConnect;
        TMainForm& w = f.Start(c.Args);
        SCOPED_TRACE(c.Args.empty() ? "(none)" : c.Args[0]);
        if (c.Tab) {
            ASSERT_TRUE(WaitFor([&] { return w.TabCount() == 1; }));
            EXPECT_EQ(w.PageControl1->tabText(0).toStdString(), c.Tab);
            // Waiting three start-timer periods shows that the manager does not appear after the
            // tab.
            QTest::qWait(3 * TMainForm::StartTimerMs);
            EXPECT_EQ(ManagerShown(f), 0);
        } else {
            ASSERT_TRUE(WaitFor([&] { return ManagerShown(f) == 1; }));
            QTest::qWait(3 * TMainForm::StartTimerMs);
            EXPECT_EQ(ManagerShown(f), 1); // once only
            EXPECT_EQ(w.TabCount(), 0);
        }
    }
}

TEST(MainWindowBars, TogglesAndPlacementReachSettingsFile) {
    TMainWindowFixture f;
    // The quick bar starts hidden, so one toggle turns it on.
    f.Settings.Show_QuickBar = false;
    TMainForm& w = f.Start({});
    ASSERT_TRUE(WaitFor([&] { return ManagerShown(f) == 1; }));
    EXPECT_FALSE(w.Bars.Toolbar->isHidden());
    // Each trigger flips one bar. The toolbar's action ends up unchecked and the quick bar's ends
    // up checked.
    w.Bars.btn_close_toolbar->trigger();
    w.Bars.btn_close_quickbar->trigger();
    w.Bars.btn_close_status->trigger();
    w.Bars.btn_close_curdir->trigger();
    EXPECT_TRUE(w.Bars.Toolbar->isHidden()); // at once
    EXPECT_FALSE(w.Bars.btn_close_toolbar->isChecked());
    EXPECT_TRUE(w.Bars.btn_close_quickbar->isChecked());
    w.Bars.btn_close_curdir->trigger(); // File View back
    w.SBtn_DirClose->click();           // and closed by its own button
    EXPECT_TRUE(w.Pnl_Dir->isHidden());
    EXPECT_FALSE(w.Bars.btn_close_curdir->isChecked());
    // The size and position set here are what the file should hold after close. close must return
    // true for the settings to have been saved.
    w.resize(810, 530);
    w.move(40, 50);
    ASSERT_TRUE(w.close());

    // A fresh configuration read back from the file shows only what the window wrote on closing.
    TUserConfiguration saved;
    saved.LoadFromFile(f.Folder().File("settings.ini"));
    EXPECT_FALSE(saved.Show_toolbar);
    EXPECT_TRUE(saved.Show_QuickBar);
    EXPECT_FALSE(saved.Show_StatusBar);
    EXPECT_FALSE(saved.Show_DirTab);
    EXPECT_TRUE(saved.Show_SnippetsBar);
    EXPECT_EQ(saved.Size_X, 810);
    EXPECT_EQ(saved.Size_Y, 530);
    EXPECT_EQ(saved.Pos_X, 40);
    EXPECT_EQ(saved.Pos_Y, 50);
    EXPECT_FALSE(saved.Maximize_OnStart);
}

TEST(MainWindowOutside, SftpAndHelpOpenWithTheDesktop) {
    TMainWindowFixture f;
    const int port = testpeers::FreePort();
    f.AddConnection("files", port, 3);
    TMainForm& w = f.Start({});
    TUrlCatcher catcher;
    // Both schemes go to the catcher, so the test can see what would have been opened without a
    // desktop.
    QDesktopServices::setUrlHandler("sftp", &catcher, "Open");
    QDesktopServices::setUrlHandler("file", &catcher, "Open");

    w.Bars.dxBarLargeButton12->trigger(); // no tab: nothing happens
    EXPECT_TRUE(catcher.Urls.empty());
    EXPECT_TRUE(f.Messages.empty());

    w.OpenInNewTab(0);
    w.Bars.dxBarLargeButton12->trigger();
    w.Bars.dxBarLargeButton12->trigger(); // each click opens it again
    const QString expected = QString("sftp://%1@127.0.0.1:%2/")
                                 .arg(QString::fromStdString(testpeers::TTestUser::Load().Name))
                                 .arg(port);
    ASSERT_EQ(catcher.Urls.size(), 2u);
    EXPECT_EQ(catcher.Urls[0].toString(), expected);

    // Help opens a local help.html, and that file must really exist on disk.
    w.Bars.btn_help_topics->trigger();
    ASSERT_EQ(catcher.Urls.size(), 3u);
    EXPECT_TRUE(catcher.Urls[2].isLocalFile());
    EXPECT_TRUE(catcher.Urls[2].toLocalFile().endsWith("help.html"));
    EXPECT_TRUE(QFile::exists(catcher.Urls[2].toLocalFile()));

    QDesktopServices::unsetUrlHandler("sftp");
    QDesktopServices::unsetUrlHandler("file");
    f.Messages.clear();
    w.Bars.dxBarLargeButton12->trigger(); // offscreen has no desktop handler
    // When no handler can open the URL, exactly one message is raised, and it names the sftp URL.
    ASSERT_EQ(f.Messages.size(), 1u);
    EXPECT_TRUE(f.Messages[0].Text.contains("sftp://"));
}

TEST(MainWindowOutside, AboutShowsTheProjectVersion) {
    TMainWindowFixture f;
    QString about;
    // The handler collects the text of every label in the about box and accepts every dialog.
    f.OnDialog = [&](QDialog& d) {
        if (qobject_cast<TAboutBox*>(&d))
            for (const QLabel* label : d.findChildren<QLabel*>())
                about += label->text();
        return int(QDialog::Accepted);
    };
    TMainForm& w = f.Start({});
    w.Bars.About1->trigger();
    // The version macro is a string literal joined to its neighbours. The trailing "<" checks that
    // the version ends where the label's markup resumes.
    EXPECT_TRUE(about.contains("Version " KORVANE_PROJECT_VERSION "<")) << about.toStdString();
}

TEST(MainWindowTerminal, SizeFollowsTheViewOrTheFixedColumns) {
    TMainWindowFixture f;
    f.AddConnection("sized", testpeers::FreePort(), 3);
    TMainForm& w = f.Start({"-c0"});
    ASSERT_TRUE(WaitFor([&] { return w.CurrentPanel != nullptr; }));
    TPC& panel = *w.CurrentPanel;
    const QSize cell = TerminalWidget(panel)->CellSize();
    // The view is 80 cells wide plus cell.width()-1 pixels, and 10 cells high plus 1 pixel. With
    // 8-pixel cells, 647/8 = 80.875 rounds down to 80 columns, so partial cells never add a column
    // or row.
    TerminalWidget(panel)->resize(80 * cell.width() + cell.width() - 1, 10 * cell.height() + 1);
    panel.ApplySettings();
    EXPECT_EQ(panel.Session().Terminal().Screen().Columns, 80);
    EXPECT_EQ(panel.Session().Terminal().Screen().Rows, 10);
    // With auto-detect off, the columns come from Terminal_size_X while the rows still follow the
    // view.
    w.Configuration->Terminal_auto_detect = false;
    w.Configuration->Terminal_size_X = 132;
    panel.ApplySettings();
    EXPECT_EQ(panel.Session().Terminal().Screen().Columns, 132);
    EXPECT_EQ(panel.Session().Terminal().Screen().Rows, 10);
}

TEST(MainWindowInstances, AnnouncedChangeIsReadBySecondProcess) {
    TMainWindowFixture f;
    TMainForm& w = f.Start({});
    QProcess second;
    // The second instance runs the built program on the same config folder, so the two can find
    // each other.
    second.setProgram(KORVANE_PROGRAM);
    second.setArguments({"--config-dir", QString::fromStdString(f.Folder().Path())});
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start();
    ASSERT_TRUE(second.waitForStarted());
    // Nothing is announced until this instance has seen the other one.
    ASSERT_TRUE(WaitFor([&] { return !w.Sync->OtherInstances().isEmpty(); }));

    // Another dialog saved settings.ini: the toolbar is off there.
    TUserConfiguration changed;
    changed.LoadFromFile(f.Folder().File("settings.ini"));
    changed.Show_toolbar = false;
    changed.Show_QuickBar = true;
    changed.Size_X = 1234; // the window keeps its width: a rewrite shows in this field
    changed.SaveToFile(f.Folder().File("settings.ini"));
    w.AnnounceChange();
    QTest::qWait(TMainForm::StartTimerMs);
    EXPECT_TRUE(w.Configuration->Show_toolbar); // the sender does not read its own news

    // The second instance writes what it holds when it ends: the reloaded values.
    second.terminate();
    ASSERT_TRUE(second.waitForFinished(WaitMs));
    TUserConfiguration written;
    written.LoadFromFile(f.Folder().File("settings.ini"));
    // Size_X is back to the fixture's 900, not 1234, while the toggles keep the changed values.
    // The second instance reloaded the file and then rewrote it with its own width.
    EXPECT_EQ(written.Size_X, f.Settings.Size_X);
    EXPECT_FALSE(written.Show_toolbar);
    EXPECT_TRUE(written.Show_QuickBar);
}

#include "MainWindowTest.moc"

// A file that exists but cannot be read is reported and left alone at exit,
// instead of being replaced by the empty store left in memory.
TEST(MainWindowFiles, UnreadableFileIsNotOverwrittenAtExit) {
    TMainWindowFixture f;
    const std::string snippets = f.Folder().File("snippets.ini");
    const std::string target = f.Folder().File("elsewhere");
    std::filesystem::create_directory(target); // reading it fails, replacing the link would not
    // snippets.ini becomes a link to a directory, so it exists but cannot be read as a file.
    std::filesystem::create_symlink(target, snippets);
    TMainForm& w = f.Start({});
    ASSERT_TRUE(WaitFor([&] { return ManagerShown(f) == 1; }));
    ASSERT_TRUE(w.close());
    // The link survives exit instead of being replaced by the empty snippet store.
    EXPECT_TRUE(std::filesystem::is_symlink(snippets));
    bool reported = false;
    // Any message naming the snippets path counts as the report.
    for (const TSeenMessage& m : f.Messages)
        reported = reported || m.Text.contains(QString::fromStdString(snippets));
    EXPECT_TRUE(reported);
    // Files that were read correctly are still written at exit.
    EXPECT_TRUE(std::filesystem::exists(f.Folder().File("conn.ini")));
}

TEST(MainWindowSettings, MouseSettingsReachEveryTabAndTheQuickTypeBar) {
    TMainWindowFixture f;
    const int closedPort = testpeers::FreePort();
    f.AddConnection("one", closedPort, 3);
    f.AddConnection("two", closedPort, 3);
    f.Settings.Show_QuickBar = true;
    // Middle-click paste starts off, so the first middle click must not paste.
    f.Settings.PasteMiddle = false;
    TMainForm& w = f.Start({"-c0"});
    ASSERT_TRUE(WaitFor([&] { return w.TabCount() == 1; }));
    TPC& one = *w.CurrentPanel;
    w.OpenInNewTab(1);
    TPC& two = *w.CurrentPanel;
    ASSERT_NE(&one, &two);

    QLineEdit& cmd = *w.pnl_quicktype->CmdEdit;
    QApplication::clipboard()->setText("pasted");
    QTest::mouseClick(&cmd, Qt::MiddleButton);
    EXPECT_EQ(cmd.text(), ""); // the setting read at start

    // Neither tab is connected: the settings still reach both, the background one too.
    f.OnDialog = [&](QDialog& d) {
        // Any other dialog is rejected. The settings dialog is changed and accepted, as a person
        // would click OK.
        auto* settings = qobject_cast<TFormSettings*>(&d);
        if (!settings) return int(QDialog::Rejected);
        settings->cb_copy_select->setChecked(false);
        settings->cb_paste_middle->setChecked(true);
        return int(QDialog::Accepted);
    };
    w.Bars.btn_show_settings->trigger();
    // Both tabs are checked, including the one in the background, and each is named on failure.
    for (TPC* panel : {&one, &two}) {
        EXPECT_FALSE(TerminalWidget(*panel)->CopyOnSelect) << panel->Connection->Name;
        EXPECT_TRUE(TerminalWidget(*panel)->PasteMiddle) << panel->Connection->Name;
    }
    // The quick-type line now pastes the clipboard on a middle click, so the new setting reached
    // it as well.
    QTest::mouseClick(&cmd, Qt::MiddleButton);
    EXPECT_EQ(cmd.text(), "pasted");
}

TEST(MainWindowTerminal, EndOfFileIsAPlainBox) {
    TMainWindowFixture f;
    f.AddConnection("one", testpeers::FreePort(), 3);
    TMainForm& w = f.Start({"-c0"});
    ASSERT_TRUE(WaitFor([&] { return w.TabCount() == 1; }));
    f.Messages.clear();
    // A search that finds nothing returns false and raises exactly one message, of the plain kind,
    // reading "End of file".
    EXPECT_FALSE(w.CurrentPanel->SearchText("nowhere", true));
    ASSERT_EQ(f.Messages.size(), 1u);
    EXPECT_EQ(f.Messages[0].Text, "End of file");
    EXPECT_EQ(f.Messages[0].Kind, TPromptKind::Plain);
}
