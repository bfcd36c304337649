// The File View and the snippets against the real sshd and telnetd: listings
// that follow the shell, directory changes with hostile names, the snippets bar
// and pop-up, and the editor started with nothing secret on its command line.
#include "../MainWindowFixture.h"
#include "dialogs/SnippetParseDialog.h"
#include "korvane/FileView.h"
#include "korvane/QuickTypeBar.h"
#include "korvane/SnippetRunner.h"
#include "tests/peers/SshdPeer.h"
#include "tests/peers/TelnetdPeer.h"
#include "view/TerminalView.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <filesystem>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace korvane;
using namespace korvane::testing;
using testpeers::ReadTextFile;
using testpeers::WriteTextFile;

namespace {

constexpr int Telnet = 1, Ssh2 = 3;

// The main window's own File View and snippet runner, with the helpers the tests use.
struct TWired {
    explicit TWired(TMainForm& w) : Window(w), View(*w.FileView), Runner(*w.Snippets) {}
    std::vector<std::string> Shown() const {
        std::vector<std::string> names;
        for (int i = 0; i < View.TV_FileView->topLevelItemCount(); ++i)
            names.push_back(View.TV_FileView->topLevelItem(i)->text(0).toStdString());
        return names;
    }
    std::string Dir() const { return View.Edit_CurrDir->currentText().toStdString(); }
    bool WaitDir(const std::string& dir) {
        return WaitFor(
            [&] { return Dir() == dir && !View.FileViewBusy && !Window.CurrentPanel->IsBusy(); });
    }
    QTreeWidgetItem* Item(const std::string& name) {
        auto found = View.TV_FileView->findItems(QString::fromStdString(name), Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.front();
    }
    void Select(const std::string& name) {
        QTreeWidgetItem* item = Item(name);
        ASSERT_NE(item, nullptr) << name;
        View.TV_FileView->setCurrentItem(item);
        item->setSelected(true);
    }

    TMainForm& Window;
    TFileView& View;
    TSnippetRunner& Runner;
};

void AcceptKnownKey(TMainWindowFixture& f, const testpeers::TSshdPeer& sshd) {
    WriteTextFile(f.Folder().File("known_hosts"),
                  KnownHostsLine(sshd.Port(), sshd.HostPublicKey("ssh-ed25519")));
}

// A folder the test account may enter, with hostile names in it.
struct TRemoteTree {
    TRemoteTree() {
        Root = Temp.File("tree");
        namespace fs = std::filesystem;
        fs::create_directories(Root + "/it's");
        fs::create_directories(Root + "/$(touch pwned)");
        WriteTextFile(Root + "/a b.txt", "12345", 0644);
        WriteTextFile(Root + "/B", "", 0644);
        const passwd* user = getpwnam(testpeers::TTestUser::Load().Name.c_str());
        for (const auto& p : {Temp.Path(), Root, Root + "/it's", Root + "/$(touch pwned)"}) {
            chmod(p.c_str(), 0777);
            if (user) [[maybe_unused]]
                int rc = chown(p.c_str(), user->pw_uid, user->pw_gid);
        }
    }
    testpeers::TPeerFolder Temp;
    std::string Root;
};

// Types a command line and Enter once its echo is on the screen, as a person
// would: the "cd " tracking reads the line from the screen.
void TypeLine(TPC& panel, const std::string& line) {
    Type(panel, QString::fromStdString(line));
    ASSERT_TRUE(WaitForText(panel, line));
    Type(panel, "\r");
}

TPC& Connect(TMainWindowFixture& f, TWired&, int index) {
    TMainForm& w = *f.Window();
    w.OpenInNewTab(index);
    TPC& panel = *w.CurrentPanel;
    EXPECT_TRUE(WaitFor([&] { return w.IsConnected(); }));
    return panel;
}

} // namespace

TEST(FileViewSession, ListingFollowsTheShell) {
    testpeers::TSshdPeer sshd;
    TRemoteTree tree;
    TMainWindowFixture f;
    f.AddConnection("ssh", sshd.Port(), Ssh2);
    AcceptKnownKey(f, sshd);
    TMainForm& w = f.Start({"-c9"});
    TWired wired(w);
    TPC& panel = Connect(f, wired, 0);
    const std::string home = "/home/" + testpeers::TTestUser::Load().Name;
    ASSERT_TRUE(wired.WaitDir(home)) << ScreenText(panel);
    EXPECT_EQ(panel.CurrentDir(), home);
    ASSERT_FALSE(wired.Shown().empty());
    EXPECT_EQ(wired.Shown()[0], "..");
    EXPECT_EQ(TFileView::ImageOf(wired.Item("..")), 0);
    EXPECT_EQ(TFileView::ImageOf(wired.Item(".")), 1);
    EXPECT_EQ(TFileView::ImageOf(wired.Item(".bashrc")), 2);
    // The hidden command leaves the terminal alone.
    EXPECT_EQ(ScreenText(panel).find("ls -1ap"), std::string::npos);

    // "cd " typed at the prompt.
    TypeLine(panel, "cd " + tree.Root);
    ASSERT_TRUE(wired.WaitDir(tree.Root)) << ScreenText(panel);
    // By bytes with letters lowered: "$" sorts before ".".
    EXPECT_EQ(wired.Shown(),
              (std::vector<std::string>{"..", "$(touch pwned)", ".", "it's", "a b.txt", "B"}));

    // A double click on a folder whose name holds a quote enters it.
    wired.Select("it's");
    wired.View.TV_FileViewDblClick();
    ASSERT_TRUE(wired.WaitDir(tree.Root + "/it's"));
    wired.View.Btn_DirUpClick();
    ASSERT_TRUE(wired.WaitDir(tree.Root));
    // A name that is a command substitution is entered, never run.
    wired.Select("$(touch pwned)");
    wired.View.TV_FileViewDblClick();
    ASSERT_TRUE(wired.WaitDir(tree.Root + "/$(touch pwned)"));
    EXPECT_FALSE(std::filesystem::exists(tree.Root + "/pwned"));
    EXPECT_FALSE(std::filesystem::exists(tree.Root + "/$(touch pwned)/pwned"));
    // A double click on a file does nothing.
    wired.View.Btn_DirUpClick();
    ASSERT_TRUE(wired.WaitDir(tree.Root));
    wired.Select("a b.txt");
    wired.View.TV_FileViewDblClick();
    EXPECT_FALSE(wired.View.FileViewBusy);

    // Keys typed into the directory box (which has the focus, not its line edit), then
    // Enter: the text is a path, never a command. A QuickType "cd " lists too.
    QComboBox* box = wired.View.Edit_CurrDir;
    const auto typeIntoBox = [&](const std::string& path) {
        box->clearEditText();
        QTest::keyClicks(box, QString::fromStdString(path));
        QTest::keyClick(box, Qt::Key_Return);
        box->setEditText(""); // so that the wait sees the listing's text
    };
    typeIntoBox(tree.Root + "/$(touch pwned)");
    ASSERT_TRUE(wired.WaitDir(tree.Root + "/$(touch pwned)")) << ScreenText(panel);
    EXPECT_FALSE(std::filesystem::exists(tree.Root + "/pwned"));
    EXPECT_FALSE(std::filesystem::exists(tree.Root + "/$(touch pwned)/pwned"));
    typeIntoBox("/");
    ASSERT_TRUE(wired.WaitDir("/"));
    w.pnl_quicktype->CmdEdit->setText("cd /tmp");
    ASSERT_TRUE(WaitFor([&] { return panel.HoldTicks() == 0; })); // keys held after the typed "cd "
    w.pnl_quicktype->SendButton->click();
    ASSERT_TRUE(wired.WaitDir("/tmp")) << ScreenText(panel);
}

TEST(FileViewSession, TabsKeepTheirOwnListing) {
    testpeers::TSshdPeer sshd;
    TRemoteTree tree;
    TMainWindowFixture f;
    f.AddConnection("one", sshd.Port(), Ssh2);
    f.AddConnection("two", sshd.Port(), Ssh2);
    AcceptKnownKey(f, sshd);
    TMainForm& w = f.Start({"-c9"});
    TWired wired(w);
    TPC& one = Connect(f, wired, 0);
    const std::string home = "/home/" + testpeers::TTestUser::Load().Name;
    ASSERT_TRUE(wired.WaitDir(home));
    TPC& two = Connect(f, wired, 1);
    ASSERT_TRUE(WaitFor([&] { return two.CurrentDir() == home && !two.IsBusy(); }));

    // A listing of the first tab while the second is active: only its data change.
    one.SendRaw("cd " + tree.Root + "\r");
    QTest::qWait(300);
    bool done = false;
    wired.View.RefreshListing(one, [&] { done = true; });
    ASSERT_TRUE(WaitFor([&] { return done; }));
    EXPECT_EQ(one.CurrentDir(), tree.Root);
    EXPECT_EQ(one.Listing().size(), 6u);
    EXPECT_EQ(wired.Dir(), home);
    EXPECT_EQ(wired.Item("it's"), nullptr);

    // Switching tabs shows the stored listing; closing the last tab empties the view.
    w.PageControl1->setCurrentIndex(0);
    EXPECT_EQ(wired.Dir(), tree.Root);
    EXPECT_NE(wired.Item("it's"), nullptr);
    w.CloseTab(w.PageControl1->widget(1));
    w.CloseTab(w.PageControl1->widget(0));
    EXPECT_EQ(wired.View.TV_FileView->topLevelItemCount(), 0);
    EXPECT_EQ(wired.Dir(), "");
    // With no tab the window carries the application's title, the last tab's name first.
    EXPECT_EQ(w.windowTitle(), "one - Korvane");
}

TEST(FileViewSession, DirectoryChangeHoldsTypedKeysAndAFailedOneSaysSoPlainly) {
    testpeers::TTelnetdPeer telnetd("/bin/sh");
    TRemoteTree tree;
    TMainWindowFixture f;
    f.AddConnection("tel", telnetd.Port(), Telnet);
    TMainForm& w = f.Start({"-c9"});
    TWired wired(w);
    TPC& panel = Connect(f, wired, 0);
    ASSERT_TRUE(WaitForText(panel, "# "));
    TypeLine(panel, "cd \"" + tree.Root + "/it's\"");
    ASSERT_TRUE(wired.WaitDir(tree.Root + "/it's")) << ScreenText(panel);
    ASSERT_TRUE(WaitFor([&] { return panel.HoldTicks() == 0; }));

    // Keys typed while "Up" runs wait, and arrive whole once the new listing is in.
    wired.View.Btn_DirUpClick();
    ASSERT_TRUE(panel.IsBusy());
    Type(panel, "echo held-$((6*7))\r");
    EXPECT_EQ(w.PendingKeys, "echo held-$((6*7))\r");
    ASSERT_TRUE(WaitForText(panel, "\nheld-42\n")) << ScreenText(panel);
    EXPECT_EQ(wired.Dir(), tree.Root);
    EXPECT_TRUE(w.PendingKeys.empty());

    // A change that cannot run is reported in a box without an icon.
    ASSERT_TRUE(WaitFor([&] {
        return !panel.IsBusy() && !wired.View.FileViewBusy && !panel.Session().CommandRunning();
    }));
    bool slept = false;
    ASSERT_TRUE(panel.RunHidden("sleep 1", [&](const TCommandResult&) { slept = true; }));
    f.Messages.clear();
    wired.View.Btn_DirUpClick();
    ASSERT_EQ(f.Messages.size(), 1u);
    EXPECT_EQ(f.Messages[0].Text, "Request to the server timed out");
    EXPECT_EQ(f.Messages[0].Kind, TPromptKind::Plain);
    EXPECT_FALSE(wired.View.FileViewBusy);
    ASSERT_TRUE(WaitFor([&] { return slept; }));
}

TEST(FileViewSession, TelnetListingAndNoHistory) {
    testpeers::TTelnetdPeer telnetd;
    testpeers::TSshdPeer sshd;
    TMainWindowFixture f;
    f.AddConnection("tel", telnetd.Port(), Telnet);
    f.AddConnection("ssh", sshd.Port(), Ssh2);
    AcceptKnownKey(f, sshd);
    TMainForm& w = f.Start({"-c9"});
    TWired wired(w);
    const std::string home = "/home/" + testpeers::TTestUser::Load().Name;
    TPC& tel = Connect(f, wired, 0);
    const auto user = testpeers::TTestUser::Load();
    ASSERT_TRUE(WaitForText(tel, "login: "));
    Type(tel, QString::fromStdString(user.Name + "\r"));
    ASSERT_TRUE(WaitForText(tel, "Password: "));
    // login prints its prompt before it turns echo off with a flush, which drops a password
    // typed at once: when nothing follows the prompt, the password was lost and goes again.
    const auto answered = [&] {
        const std::string text = ScreenText(tel);
        return text.find_first_not_of(" \r\n", text.rfind("Password: ") + 10) != std::string::npos;
    };
    for (int tries = 0; tries < 3; ++tries) {
        Type(tel, QString::fromStdString(user.Password + "\r"));
        if (QTest::qWaitFor(answered, 5000)) break;
    }
    ASSERT_TRUE(wired.WaitDir(home)) << ScreenText(tel);

    // Over SSH, log out after a listing: the hidden command is not in the history.
    // Emptied first: once the file reaches the shell's limit it is cut from the front, so a
    // size taken before would not say where this session's lines start.
    const std::string history = home + "/.bash_history";
    std::filesystem::remove(history);
    TPC& ssh = Connect(f, wired, 1);
    ASSERT_TRUE(WaitFor([&] { return ssh.CurrentDir() == home && !ssh.IsBusy(); }));
    const std::string marker = "echo fileview-marker-" + std::to_string(getpid());
    TypeLine(ssh, marker);
    ASSERT_TRUE(WaitForText(ssh, "fileview-marker-" + std::to_string(getpid()), 2));
    TypeLine(ssh, "exit");
    ASSERT_TRUE(WaitFor([&] { return ssh.State == 0; }));
    const std::string added = ReadTextFile(history);
    EXPECT_NE(added.find(marker), std::string::npos) << added;
    EXPECT_EQ(added.find("ls -1ap"), std::string::npos) << added;
}

namespace {

const char* SnippetsIni =
    "<SNIPPET_GROUP><NAME>Disk & Co</NAME>"
    "<SNIPPET><NAME>Bar echo</NAME><CMD>echo BAR-<TBOX:V:def></CMD><WINDOW 0><INVALIDATE "
    "1></SNIPPET>"
    "</SNIPPET_GROUP>\r\n"
    "<SNIPPET_GROUP><POPUPFOLDERS><NAME>Folders</NAME>"
    "<SNIPPET><NAME>Folder snippet</NAME><CMD>true</CMD></SNIPPET></SNIPPET_GROUP>\r\n"
    "<SNIPPET_GROUP><POPUPFILES><NAME>Files</NAME>"
    "<SNIPPET><NAME>Count</NAME><CMD>echo R=<TBOX:W:hi>-<TBOX:W>-$(wc -c &lt; "
    "<CONTEXT:F>)</CMD></SNIPPET>"
    "<SNIPPET><NAME>Make</NAME><CMD>mkdir made-by-snippet</CMD><WINDOW 0><INVALIDATE 1></SNIPPET>"
    "</SNIPPET_GROUP>\r\n"
    "<SNIPPET_GROUP><NAME>Second</NAME></SNIPPET_GROUP>\r\n"
    "<SNIPPET_GROUP><POPUPFILES><NAME>Files again</NAME>"
    "<SNIPPET><NAME>Never shown</NAME><CMD>false</CMD></SNIPPET></SNIPPET_GROUP>\r\n";

std::vector<std::string> Texts(const QList<QAction*>& actions) {
    std::vector<std::string> texts;
    for (QAction* a : actions)
        texts.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    return texts;
}

QAction* Entry(QMenu& menu, const QString& text) {
    for (QAction* a : menu.actions())
        if (a->text() == text) return a;
    return nullptr;
}

} // namespace

TEST(SnippetSession, BarAndPopupRunSnippets) {
    testpeers::TSshdPeer sshd;
    TRemoteTree tree;
    TMainWindowFixture f;
    f.AddConnection("ssh", sshd.Port(), Ssh2);
    AcceptKnownKey(f, sshd);
    WriteTextFile(f.Folder().File("snippets.ini"), SnippetsIni);
    TMainForm& w = f.Start({"-c9"});
    TWired wired(w);

    // Groups of kind 1 and 2 stay off the bar; an ampersand shows literally.
    const QList<QAction*> bar = w.Bars.SnippetsBar->actions();
    ASSERT_EQ(bar.size(), 3);
    EXPECT_EQ(bar[1]->text(), "Disk && Co");
    EXPECT_EQ(bar[2]->text(), "Second");
    ASSERT_NE(bar[1]->menu(), nullptr);
    EXPECT_EQ(Texts(bar[1]->menu()->actions()), (std::vector<std::string>{"Bar echo"}));

    // Without a connection: the sound and the message, nothing else.
    const int beeps = TPrompts::BeepCount();
    bar[1]->menu()->actions()[0]->trigger();
    ASSERT_EQ(f.Messages.size(), 1u);
    EXPECT_EQ(f.Messages[0].Text, "Please, connect before executing snippets.");
    EXPECT_EQ(TPrompts::BeepCount(), beeps + 1);

    TPC& panel = Connect(f, wired, 0);
    ASSERT_TRUE(wired.WaitDir("/home/" + testpeers::TTestUser::Load().Name));
    TypeLine(panel, "cd " + tree.Root);
    ASSERT_TRUE(wired.WaitDir(tree.Root));
    ASSERT_TRUE(WaitFor([&] { return panel.HoldTicks() == 0; }));

    // HasWindow false: sent at once with the defaults; the File View is refreshed at the next tick.
    const std::size_t dialogs = f.DialogClasses.size();
    bar[1]->menu()->actions()[0]->trigger();
    EXPECT_EQ(f.DialogClasses.size(), dialogs);
    EXPECT_TRUE(panel.Session().ListingDue());
    EXPECT_EQ(panel.HoldTicks(), TPC::HoldTicksAfterCd);
    ASSERT_TRUE(WaitForText(panel, "\nBAR-def")) << ScreenText(panel);

    // The pop-up of a file: "Edit Text File", then the first kind-2 group's snippets.
    ASSERT_TRUE(WaitFor([&] {
        return panel.HoldTicks() == 0 && !panel.IsBusy() && !panel.Session().ListingDue();
    }));
    wired.Select("a b.txt");
    ASSERT_TRUE(wired.Runner.TV_FileViewContextPopup(QPoint(10, 10)));
    QMenu& popup = *wired.Runner.Popup_fileview;
    EXPECT_EQ(Texts(popup.actions()),
              (std::vector<std::string>{"Edit Text File", "-", "Count", "Make", "-", "Download...",
                                        "Upload...", "Upload Folder..."}));
    popup.close();

    // Two TBOX tags sharing a label and a CONTEXT tag: what reaches the shell runs.
    std::vector<std::string> rows;
    f.OnDialog = AnswerFillIn(&rows, "yo");
    Entry(popup, "Count")->trigger();
    EXPECT_EQ(rows, (std::vector<std::string>{"W=hi", "F='a b.txt'"}));
    ASSERT_TRUE(WaitForText(panel, "\nR=yo-yo-5")) << ScreenText(panel);

    // InvalidateDir from the pop-up: listed again once the prompt is back.
    ASSERT_TRUE(WaitFor([&] { return panel.HoldTicks() == 0; }));
    ASSERT_TRUE(wired.Runner.TV_FileViewContextPopup(QPoint(10, 10)));
    Entry(popup, "Make")->trigger();
    EXPECT_TRUE(panel.Session().ListingWanted());
    ASSERT_TRUE(WaitFor([&] { return wired.Item("made-by-snippet") != nullptr; }));
    popup.close();

    // Folders get the first kind-1 group; ".." gets no menu.
    ASSERT_TRUE(WaitFor([&] { return panel.HoldTicks() == 0 && !panel.IsBusy(); }));
    wired.Select("it's");
    ASSERT_TRUE(wired.Runner.TV_FileViewContextPopup(QPoint(10, 10)));
    EXPECT_EQ(Texts(popup.actions()),
              (std::vector<std::string>{"Folder snippet", "-", "Download...", "Upload...",
                                        "Upload Folder..."}));
    popup.close();
    wired.Select("..");
    EXPECT_FALSE(wired.Runner.TV_FileViewContextPopup(QPoint(10, 10)));
    // While a hidden command runs the pop-up does not open and bar buttons do nothing.
    bool hiddenDone = false;
    ASSERT_TRUE(panel.RunHidden(" sleep 1\r", [&](const TCommandResult&) { hiddenDone = true; }));
    wired.Select("a b.txt");
    EXPECT_FALSE(wired.Runner.TV_FileViewContextPopup(QPoint(10, 10)));
    bar[1]->menu()->actions()[0]->trigger();
    EXPECT_EQ(panel.HoldTicks(), 0);
    ASSERT_TRUE(WaitFor([&] { return hiddenDone && !panel.IsBusy(); }));
    // Without a group of kind 2 a file's menu holds the transfers only, not "Edit Text File".
    for (auto& group : w.SnippetSystem->Groups)
        if (group->PopupKind == TSnippetGroup::PopupFiles)
            group->PopupKind = TSnippetGroup::PopupNone;
    ASSERT_TRUE(wired.Runner.TV_FileViewContextPopup(QPoint(10, 10)));
    EXPECT_EQ(Texts(popup.actions()),
              (std::vector<std::string>{"Download...", "Upload...", "Upload Folder..."}));
    popup.close();
}

TEST(SnippetSession, EditTextFileStartsTheEditorWithoutSecretsOnItsCommandLine) {
    testpeers::TSshdPeer sshd;
    TRemoteTree tree;
    TMainWindowFixture f;
    f.AddConnection("ssh", sshd.Port(), Ssh2);
    AcceptKnownKey(f, sshd);
    WriteTextFile(f.Folder().File("snippets.ini"), SnippetsIni);
    TMainForm& w = f.Start({"-c9"});
    TWired wired(w);
    wired.Runner.EditorProgram = PELLINOR_PROGRAM;
    wired.Runner.ConfigFolder = f.Folder().Path();
    TPC& panel = Connect(f, wired, 0);
    ASSERT_TRUE(wired.WaitDir("/home/" + testpeers::TTestUser::Load().Name));
    TypeLine(panel, "cd " + tree.Root);
    ASSERT_TRUE(wired.WaitDir(tree.Root));
    ASSERT_TRUE(WaitFor([&] { return panel.HoldTicks() == 0; }));
    wired.Select("a b.txt");
    ASSERT_TRUE(wired.Runner.TV_FileViewContextPopup(QPoint(10, 10)));

    // Started from a folder of ours: the editor keeps its copy in a folder of its own instead.
    testpeers::TPeerFolder work;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(work.Path())));
    Entry(*wired.Runner.Popup_fileview, "Edit Text File")->trigger();
    QDir::setCurrent(before);
    const pid_t pid = wired.Runner.LastEditorPid;
    ASSERT_GT(pid, 0);

    const std::string cmdlineFile = "/proc/" + std::to_string(pid) + "/cmdline";
    std::string cmdline;
    ASSERT_TRUE(WaitFor([&] {
        cmdline = ReadTextFile(cmdlineFile);
        return cmdline.find("pellinor") != std::string::npos;
    }));
    const std::string password = testpeers::TTestUser::Load().Password;
    EXPECT_EQ(cmdline.find(password), std::string::npos);
    EXPECT_NE(cmdline.find(std::string("--secrets-stdin") + '\0'), std::string::npos);
    EXPECT_NE(cmdline.find(tree.Root + "/" + '\0' + "a b.txt" + '\0'), std::string::npos);
    // The password reached it anyway: it logged in and fetched the file.
    std::string name;
    for (char c : tree.Root + "/a b.txt")
        name += c == '/' ? std::string("%%") : std::string(1, c);
    const std::string privateFolders = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/korvane";
    EXPECT_TRUE(WaitFor([&] {
        std::error_code ec;
        for (const auto& folder : std::filesystem::directory_iterator(privateFolders, ec))
            if (ReadTextFile(folder.path() / name) == "12345") return true;
        return false;
    })) << name;
    EXPECT_FALSE(std::filesystem::exists(work.Path() + "/temp"));
    kill(pid, SIGTERM);
    EXPECT_TRUE(WaitFor([&] { return testpeers::ProcessGone(pid); }));
}

// What the user types into a snippet and the snippet's own text reach the host in the tab's
// encoding; the CONTEXT name goes as listed.
TEST(SnippetSession, TypedValuesAndOwnTextInTheTabsEncoding) {
    testpeers::TSshdPeer sshd;
    testpeers::TPeerFolder temp;
    const std::string root = temp.File("enc");
    std::filesystem::create_directories(root);
    WriteTextFile(root + "/x\xE9", "", 0644);
    chmod(temp.Path().c_str(), 0777);
    chmod(root.c_str(), 0777);

    TMainWindowFixture f;
    f.AddConnection("utf8", sshd.Port(), Ssh2);
    f.AddConnection("koi8", sshd.Port(), Ssh2)->Encoding = "KOI8-R";
    AcceptKnownKey(f, sshd);
    WriteTextFile(f.Folder().File("snippets.ini"),
                  "<SNIPPET_GROUP><POPUPFILES><NAME>Files</NAME><SNIPPET><NAME>Bytes</NAME>"
                  "<CMD>printf %s \u0416<TBOX:T>-<CONTEXT:F> | od -An -tx1</CMD></SNIPPET>"
                  "</SNIPPET_GROUP>\r\n");
    TMainForm& w = f.Start({"-c9"});
    TWired wired(w);
    f.OnDialog = AnswerFillIn(nullptr, QStringLiteral("\u041F\u0440\u0438"));
    const struct {
        int Connection;
        std::string Shown, Bytes;
    } tabs[] = {
        {0, "x\\xE9", " d0 96 d0 9f d1 80 d0 b8 2d 78 e9\n"},
        {1, "x\u0418", " f6 f0 d2 c9 2d 78 e9\n"},
    };
    for (const auto& t : tabs) {
        SCOPED_TRACE(t.Connection);
        TPC& panel = Connect(f, wired, t.Connection);
        ASSERT_TRUE(wired.WaitDir("/home/" + testpeers::TTestUser::Load().Name));
        TypeLine(panel, "cd " + root);
        ASSERT_TRUE(wired.WaitDir(root));
        ASSERT_TRUE(WaitFor([&] { return panel.HoldTicks() == 0 && !panel.IsBusy(); }));
        wired.Select(t.Shown);
        ASSERT_TRUE(wired.Runner.TV_FileViewContextPopup(QPoint(10, 10)));
        Entry(*wired.Runner.Popup_fileview, "Bytes")->trigger();
        ASSERT_TRUE(WaitForText(panel, t.Bytes)) << ScreenText(panel);
    }
}

// Remote names stay bytes from the listing to the commands: shown as UTF-8 when they are,
// else in the connection's encoding, else with \xNN; entered, handed to a snippet's CONTEXT
// and to the editor as listed.
TEST(FileViewSession, NamesAreKeptAsBytes) {
    testpeers::TSshdPeer sshd;
    testpeers::TPeerFolder temp;
    const std::string root = temp.File("names");
    const std::string latin1 = "caf\xE9", koi8 = "\xF0\xD2\xC9", file = "\xE9t\xE9.txt";
    namespace fs = std::filesystem;
    for (const std::string& name :
         {std::string("café"), std::string("日本語"), latin1, std::string("it's $(x)"), koi8})
        fs::create_directories(root + "/" + name);
    WriteTextFile(root + "/" + file, "12345", 0644);
    WriteTextFile(root + "/café.txt", "123", 0644);
    const passwd* user = getpwnam(testpeers::TTestUser::Load().Name.c_str());
    for (const auto& entry : fs::recursive_directory_iterator(temp.Path()))
        if (user) [[maybe_unused]]
            int rc = chown(entry.path().c_str(), user->pw_uid, user->pw_gid);
    chmod(temp.Path().c_str(), 0777);

    TMainWindowFixture f;
    f.AddConnection("utf8", sshd.Port(), Ssh2);
    f.AddConnection("koi8", sshd.Port(), Ssh2)->Encoding = "KOI8-R";
    AcceptKnownKey(f, sshd);
    WriteTextFile(f.Folder().File("snippets.ini"), SnippetsIni);
    TMainForm& w = f.Start({"-c9"});
    TWired wired(w);
    wired.Runner.EditorProgram = PELLINOR_PROGRAM;
    TPC& panel = Connect(f, wired, 0);
    ASSERT_TRUE(wired.WaitDir("/home/" + testpeers::TTestUser::Load().Name));
    TypeLine(panel, "cd " + root);
    ASSERT_TRUE(wired.WaitDir(root));
    EXPECT_EQ(wired.Shown(),
              (std::vector<std::string>{"..", ".", "café", "caf\\xE9", "it's $(x)", "日本語",
                                        "\\xF0\\xD2\\xC9", "café.txt", "\\xE9t\\xE9.txt"}));

    const std::pair<std::string, std::string> folders[] = {
        {"café", "café"}, {"日本語", "日本語"}, {"caf\\xE9", latin1}, {"it's $(x)", "it's $(x)"}};
    for (const auto& [shown, bytes] : folders) {
        SCOPED_TRACE(shown);
        ASSERT_TRUE(WaitFor([&] { return panel.HoldTicks() == 0 && !panel.IsBusy(); }));
        wired.Select(shown);
        wired.View.TV_FileViewDblClick();
        ASSERT_TRUE(wired.WaitDir(root + "/" + shown)) << ScreenText(panel);
        EXPECT_EQ(panel.CurrentDir(), root + "/" + bytes);
        wired.View.Btn_DirUpClick();
        ASSERT_TRUE(wired.WaitDir(root));
    }

    // A snippet's CONTEXT value and the editor get the file's bytes; the fill-in dialog shows
    // the value as it is typed, bytes past ASCII in octal.
    std::vector<std::string> rows;
    f.OnDialog = [&](QDialog& d) {
        auto* form = qobject_cast<TFormSnippetParse*>(&d);
        if (!form) return int(QDialog::Rejected);
        rows.push_back(form->RowEdits.back()->text().toStdString());
        form->BTN_ok->click();
        return form->result();
    };
    const struct {
        std::string Shown, Context, Output;
    } files[] = {
        {"café.txt", "'caf'\"$(printf '\\303\\251')\"'.txt'", "\nR=hi-hi-3"},
        {"\\xE9t\\xE9.txt", "\"$(printf '\\351\\164\\351')\"'.txt'", "\nR=hi-hi-5"},
    };
    for (const auto& c : files) {
        SCOPED_TRACE(c.Shown);
        ASSERT_TRUE(WaitFor([&] { return panel.HoldTicks() == 0 && !panel.IsBusy(); }));
        wired.Select(c.Shown);
        ASSERT_TRUE(wired.Runner.TV_FileViewContextPopup(QPoint(10, 10)));
        Entry(*wired.Runner.Popup_fileview, "Count")->trigger();
        ASSERT_TRUE(WaitForText(panel, c.Output)) << ScreenText(panel);
        EXPECT_EQ(rows.back(), c.Context);
    }
    EXPECT_EQ(wired.Runner.PopupItemName, file);
    ASSERT_TRUE(WaitFor([&] { return panel.HoldTicks() == 0 && !panel.IsBusy(); }));
    ASSERT_TRUE(wired.Runner.TV_FileViewContextPopup(QPoint(10, 10)));
    testpeers::TPeerFolder work;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(work.Path())));
    Entry(*wired.Runner.Popup_fileview, "Edit Text File")->trigger();
    QDir::setCurrent(before);
    const pid_t pid = wired.Runner.LastEditorPid;
    ASSERT_GT(pid, 0);
    std::string cmdline;
    EXPECT_TRUE(WaitFor([&] {
        cmdline = ReadTextFile("/proc/" + std::to_string(pid) + "/cmdline");
        return cmdline.find(root + "/" + '\0' + file + '\0') != std::string::npos;
    })) << cmdline;
    kill(pid, SIGTERM);
    EXPECT_TRUE(WaitFor([&] { return testpeers::ProcessGone(pid); }));

    // A KOI8-R connection shows what decodes in KOI8-R that way; UTF-8 names stay UTF-8.
    TPC& koi8Panel = Connect(f, wired, 1);
    ASSERT_TRUE(wired.WaitDir("/home/" + testpeers::TTestUser::Load().Name));
    TypeLine(koi8Panel, "cd " + root);
    ASSERT_TRUE(wired.WaitDir(root));
    EXPECT_EQ(wired.Shown(), (std::vector<std::string>{"..", ".", "café", "cafИ", "it's $(x)",
                                                       "日本語", "При", "café.txt", "ИtИ.txt"}));
    wired.Select("При");
    wired.View.TV_FileViewDblClick();
    ASSERT_TRUE(wired.WaitDir(root + "/При"));
    EXPECT_EQ(koi8Panel.CurrentDir(), root + "/" + koi8);
}
