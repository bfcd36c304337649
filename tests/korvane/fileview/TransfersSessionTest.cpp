// Downloads and uploads from the File View against the real sshd and telnetd:
// the pop-up's items, the conflict question, a drop of local files, a drag of
// an entry out, the transfers panel mid-transfer, a Telnet tab, and a local shell
// tab, where the same items copy files on this machine.
#include "../MainWindowFixture.h"
#include "korvane/ConflictDialog.h"
#include "korvane/FileView.h"
#include "korvane/SnippetRunner.h"
#include "korvane/Transfers.h"
#include "korvane/TransfersPanel.h"
#include "tests/peers/SshdPeer.h"
#include "tests/peers/TelnetdPeer.h"
#include "tests/support/FileTree.h"
#include "ui/HostKeyDialog.h"

#include <QCheckBox>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <pwd.h>
#include <random>
#include <stdlib.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace korvane;
using namespace korvane::testing;
using namespace korvane::test;

namespace {

// Stops or lets go on the server's sessions (its listener stays).
void HoldServer(const testpeers::TSshdPeer& sshd, bool hold) {
    for (pid_t pid : testpeers::Descendants(sshd.Pid()))
        ::kill(pid, hold ? SIGSTOP : SIGCONT);
}

constexpr int Telnet = 1, Ssh2 = 3;

// A folder of the test account with a tree whose names a shell or a text conversion breaks.
struct TRemoteFiles {
    TRemoteFiles() {
        Root = Temp.File("files");
        const std::string cafe = Root + "/café";
        fs::create_directories(cafe + "/sub");
        Put(cafe + "/it's $(x)", RandomBytes(1500, 1));
        Put(cafe + "/sub/bad\xff\xfe", RandomBytes(70000, 2));
        Put(Root + "/top.bin", RandomBytes(4096, 3));
        const passwd* user = getpwnam(testpeers::TTestUser::Load().Name.c_str());
        for (const auto& e : fs::recursive_directory_iterator(Temp.Path()))
            [[maybe_unused]] int rc = chown(e.path().c_str(), user->pw_uid, user->pw_gid);
        [[maybe_unused]] int rc = chown(Root.c_str(), user->pw_uid, user->pw_gid);
        chmod(Temp.Path().c_str(), 0755);
    }
    static void Put(const std::string& path, const std::string& data) {
        std::ofstream(path, std::ios::binary) << data;
    }
    testpeers::TPeerFolder Temp;
    std::string Root;
};

QTreeWidgetItem* Item(TFileView& view, const QString& caption) {
    const auto found = view.TV_FileView->findItems(caption, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.front();
}

void Select(TFileView& view, QTreeWidgetItem* item) {
    ASSERT_NE(item, nullptr);
    view.TV_FileView->setCurrentItem(item);
    item->setSelected(true);
}

QAction* Entry(QMenu& menu, const QString& text) {
    for (QAction* a : menu.actions())
        if (a->text() == text) return a;
    return nullptr;
}

void Drop(TFileView& view, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QWidget* target = view.TV_FileView->viewport();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

// Saves a picture where the caller asked for one (KORVANE_SHOT_DIR).
void MaybeSave(QWidget& w, const char* name) {
    if (const char* dir = std::getenv("KORVANE_SHOT_DIR"))
        w.grab().save(QString("%1/korvane-%2.png").arg(dir, name));
}

} // namespace

TEST(TransferTexts, SpeedsAndTimesReadAsPeopleWriteThem) {
    const struct {
        double Bytes;
        const char* Text;
    } sizes[] = {{0, "0 bytes"},          {999, "999 bytes"},        {1000, "1.0 KB"},
                 {12'345'678, "12.3 MB"}, {268'435'456, "268.4 MB"}, {5e12, "5.0 TB"}};
    for (const auto& c : sizes)
        EXPECT_EQ(ByteCountText(c.Bytes).toStdString(), c.Text);
    const struct {
        qint64 Seconds;
        const char* Text;
    } times[] = {{0, "0:00"}, {65, "1:05"}, {3600, "1:00:00"}, {7384, "2:03:04"}};
    for (const auto& c : times)
        EXPECT_EQ(DurationText(c.Seconds).toStdString(), c.Text);

    TTransferRate rate;
    rate.Sample(0, 0);
    rate.Sample(1000, 100); // too soon after the first to count
    EXPECT_EQ(rate.BytesPerSecond(), 0);
    rate.Sample(10'000'000, 1000);
    EXPECT_DOUBLE_EQ(rate.BytesPerSecond(), 10'000'000);
    rate.Sample(10'000'000, 2000); // a stall lowers it gradually
    EXPECT_GT(rate.BytesPerSecond(), 5'000'000);
    EXPECT_LT(rate.BytesPerSecond(), 10'000'000);
}

TEST(TransfersSession, FileViewTransfersRunOnTheirOwnSessionOfTheSameLogin) {
    testpeers::TSshdPeer sshd;
    TRemoteFiles remote;
    TMainWindowFixture f;
    f.AddConnection("ssh", sshd.Port(), Ssh2);
    // The host key is not known: the tab asks once, the transfers never.
    int hostKeyQuestions = 0, conflictQuestions = 0;
    f.OnDialog = [&](QDialog& d) {
        if (auto* hostKey = qobject_cast<THostKeyDialog*>(&d)) {
            ++hostKeyQuestions;
            hostKey->AcceptOnceButton->click();
            return hostKey->result();
        }
        if (auto* conflict = qobject_cast<TConflictDialog*>(&d)) {
            ++conflictQuestions;
            MaybeSave(*conflict, "transfers-conflict");
            conflict->ApplyToAll->setChecked(true);
            conflict->findChild<QPushButton*>("Rename")->click();
            return conflict->result();
        }
        return int(QDialog::Rejected);
    };
    TMainForm& w = f.Start({"-c9"});
    TFileView& view = *w.FileView;
    TTransfers& transfers = *w.Transfers;
    w.OpenInNewTab(0);
    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));
    TPC& panel = *w.CurrentPanel;
    Type(panel, QString::fromStdString("cd '" + remote.Root + "'"));
    ASSERT_TRUE(WaitForText(panel, remote.Root + "'"));
    Type(panel, "\r");
    // The pop-up menu stays shut while the tab holds after a cd.
    ASSERT_TRUE(WaitFor([&] {
        return panel.CurrentDir() == remote.Root && Item(view, "top.bin") && !panel.IsLocked();
    }));

    // "Download..." of a folder into the folder the user picks.
    const std::string local = f.Folder().File("downloads");
    fs::create_directory(local);
    TPrompts::SetValueHandler([&](const TValueRequest& r) -> std::optional<QVariant> {
        if (r.Kind == "folder") return QString::fromStdString(local);
        return std::nullopt;
    });
    Select(view, Item(view, QString::fromUtf8("café")));
    ASSERT_TRUE(w.Snippets->TV_FileViewContextPopup(QPoint(10, 10)));
    QAction* download = Entry(*w.Snippets->Popup_fileview, "Download...");
    ASSERT_NE(download, nullptr);
    ASSERT_TRUE(download->isEnabled());
    MaybeSave(*w.Snippets->Popup_fileview, "transfers-menu");
    download->trigger();
    w.Snippets->Popup_fileview->close();
    ASSERT_TRUE(WaitFor([&] { return !transfers.Panel->Running(); }));
    EXPECT_EQ(FileTree(local + "/café"), FileTree(remote.Root + "/café"));
    EXPECT_EQ(conflictQuestions, 0);

    // Again into the same folder: the files are in the way; "Rename" for all.
    download->trigger();
    ASSERT_TRUE(WaitFor([&] { return !transfers.Panel->Running(); }));
    EXPECT_EQ(conflictQuestions, 1);
    EXPECT_EQ(ReadBytes(local + "/café/it's $(x) (1)"), ReadBytes(remote.Root + "/café/it's $(x)"));
    EXPECT_EQ(ReadBytes(local + "/café/sub/bad\xff\xfe (1)"),
              ReadBytes(remote.Root + "/café/sub/bad\xff\xfe"));

    // Local files dropped onto the list land in the shown folder, which is listed again.
    const std::string big = RandomBytes(96 * 1024 * 1024, 4);
    TRemoteFiles::Put(local + "/dropped.bin", big);
    Drop(view, {QUrl::fromLocalFile(QString::fromStdString(local + "/dropped.bin"))});
    // Mid-transfer: the panel shows a moving bar, a speed and the time left. A speed needs
    // two samples some time apart: the server is held for that long, so that a transfer
    // faster than that still shows one.
    QTreeWidget& rows = *transfers.Panel->List;
    QTreeWidgetItem* row = nullptr;
    const auto bar = [&] {
        row = rows.topLevelItem(rows.topLevelItemCount() - 1);
        return row ? static_cast<QProgressBar*>(rows.itemWidget(row, 1))->value() : 0;
    };
    ASSERT_TRUE(WaitFor([&] { return bar() > 0; }));
    HoldServer(sshd, true);
    QTest::qWait(2 * TTransferRate::MinSampleMs);
    HoldServer(sshd, false);
    ASSERT_TRUE(WaitFor([&] {
        return bar() > 0 && bar() < 1000 && !row->text(2).isEmpty() && !row->text(3).isEmpty();
    }));
    EXPECT_TRUE(row->text(2).endsWith("/s")) << row->text(2).toStdString();
    EXPECT_TRUE(transfers.StatusTotal->text().startsWith("Transfers: 1 running"))
        << transfers.StatusTotal->text().toStdString();
    MaybeSave(*transfers.Panel, "transfers-running");
    ASSERT_TRUE(WaitFor([&] { return Item(view, "dropped.bin") != nullptr; }));
    EXPECT_EQ(ReadBytes(remote.Root + "/dropped.bin"), big);
    EXPECT_TRUE(transfers.StatusTotal->text().isEmpty());

    // An entry dragged out is downloaded when the drop target asks for its data.
    std::unique_ptr<QMimeData> dragged(view.DragData("top.bin"));
    const QList<QUrl> urls = dragged->urls();
    ASSERT_EQ(urls.size(), 1);
    EXPECT_EQ(ReadBytes(urls[0].toLocalFile().toStdString()), ReadBytes(remote.Root + "/top.bin"));

    EXPECT_EQ(hostKeyQuestions, 1);

    // Closing the tab ends its transfers with it; the panel says so and the total clears.
    TRemoteFiles::Put(local + "/second.bin", big);
    Drop(view, {QUrl::fromLocalFile(QString::fromStdString(local + "/second.bin"))});
    ASSERT_TRUE(WaitFor([&] { return !transfers.StatusTotal->text().isEmpty(); }));
    w.CloseTab(w.PageControl1->currentWidget());
    row = rows.topLevelItem(rows.topLevelItemCount() - 1);
    EXPECT_EQ(row->text(2).toStdString(), "Cancelled");
    EXPECT_FALSE(transfers.Panel->Running());
    EXPECT_TRUE(transfers.StatusTotal->text().isEmpty());
    EXPECT_FALSE(fs::exists(remote.Root + "/second.bin"));
}

TEST(TransfersSession, ATelnetTabOffersTheItemsDisabledAndSaysWhy) {
    testpeers::TTelnetdPeer telnetd("/bin/sh");
    TMainWindowFixture f;
    f.AddConnection("tel", telnetd.Port(), Telnet);
    TMainForm& w = f.Start({"-c9"});
    w.OpenInNewTab(0);
    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));
    ASSERT_TRUE(WaitFor([&] { return Item(*w.FileView, ".") && !w.CurrentPanel->IsLocked(); }));
    Select(*w.FileView, Item(*w.FileView, "."));
    ASSERT_TRUE(w.Snippets->TV_FileViewContextPopup(QPoint(10, 10)));
    for (const char* text : {"Download...", "Upload...", "Upload Folder..."}) {
        QAction* action = Entry(*w.Snippets->Popup_fileview, text);
        ASSERT_NE(action, nullptr) << text;
        EXPECT_FALSE(action->isEnabled()) << text;
        EXPECT_NE(action->toolTip().indexOf("SSH"), -1) << action->toolTip().toStdString();
    }
    w.Snippets->Popup_fileview->close();
    // Without a selection the menu holds the transfer items alone.
    w.FileView->TV_FileView->clearSelection();
    ASSERT_TRUE(w.Snippets->TV_FileViewContextPopup(QPoint(10, 10)));
    EXPECT_EQ(w.Snippets->Popup_fileview->actions().size(), 3);
    w.Snippets->Popup_fileview->close();
    // A drop says the same instead of starting anything.
    const std::string file = f.Folder().File("x");
    TRemoteFiles::Put(file, "x");
    Drop(*w.FileView, {QUrl::fromLocalFile(QString::fromStdString(file))});
    ASSERT_FALSE(f.Messages.empty());
    EXPECT_NE(f.Messages.back().Text.indexOf("SSH"), -1);
    EXPECT_FALSE(w.Transfers->Panel->Running());
}

TEST(TransfersSession, ALocalShellTabCopiesFilesOnThisMachine) {
    // The shell starts in HOME: the File View shows that folder.
    testpeers::TPeerFolder home;
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", home.Path().c_str(), 1);
    struct TRestore {
        std::string Home;
        ~TRestore() { ::setenv("HOME", Home.c_str(), 1); }
    } restore{savedHome};
    const std::string cafe = home.File("café");
    fs::create_directories(cafe + "/sub");
    TRemoteFiles::Put(cafe + "/it's $(x)", RandomBytes(1500, 1));
    TRemoteFiles::Put(cafe + "/sub/bad\xff\xfe", RandomBytes(70000, 2));

    TMainWindowFixture f;
    std::vector<std::string> conflicts;
    f.OnDialog = [&](QDialog& d) {
        auto* conflict = qobject_cast<TConflictDialog*>(&d);
        if (!conflict) return int(QDialog::Rejected);
        conflicts.push_back(conflict->windowTitle().toStdString());
        conflict->findChild<QPushButton*>("Skip")->click();
        return conflict->result();
    };
    TMainForm& w = f.Start({"--local-shell"});
    TFileView& view = *w.FileView;
    TTransfers& transfers = *w.Transfers;
    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));
    ASSERT_TRUE(WaitFor([&] {
        return Item(view, QString::fromUtf8("café")) && !view.FileViewBusy &&
               !w.CurrentPanel->IsLocked();
    }));
    ASSERT_EQ(w.CurrentPanel->CurrentDir(), home.Path());

    const std::string chosen = f.Folder().File("chosen");
    fs::create_directory(chosen);
    std::vector<QString> proposed;
    TPrompts::SetValueHandler([&](const TValueRequest& r) -> std::optional<QVariant> {
        if (r.Kind != "folder") return std::nullopt;
        proposed.push_back(r.Initial.toString());
        return QString::fromStdString(chosen);
    });
    Select(view, Item(view, QString::fromUtf8("café")));
    ASSERT_TRUE(w.Snippets->TV_FileViewContextPopup(QPoint(10, 10)));
    for (const char* text : {"Download...", "Upload...", "Upload Folder..."}) {
        QAction* action = Entry(*w.Snippets->Popup_fileview, text);
        ASSERT_NE(action, nullptr) << text;
        EXPECT_TRUE(action->isEnabled()) << text;
    }
    Entry(*w.Snippets->Popup_fileview, "Download...")->trigger();
    w.Snippets->Popup_fileview->close();
    ASSERT_TRUE(WaitFor([&] { return !transfers.Panel->Running(); }));
    EXPECT_EQ(FileTree(chosen + "/café"), FileTree(cafe));
    EXPECT_TRUE(conflicts.empty());
    EXPECT_TRUE(transfers.Panel->List->topLevelItem(0)->text(0).startsWith(
        QString::fromUtf8("Download café to ")));
    // The panel opens over the main window, not in a corner of the screen.
    EXPECT_LE(
        (transfers.Panel->frameGeometry().center() - w.frameGeometry().center()).manhattanLength(),
        4);
    // This home has no Downloads folder: the first proposal is home itself, the next
    // the folder chosen last, which the settings keep.
    Select(view, Item(view, QString::fromUtf8("café")));
    w.Transfers->DownloadClick();
    ASSERT_TRUE(WaitFor([&] { return !transfers.Panel->Running(); }));
    ASSERT_EQ(proposed.size(), 2u);
    EXPECT_EQ(proposed[0].toStdString(), home.Path());
    EXPECT_EQ(proposed[1].toStdString(), chosen);
    EXPECT_EQ(w.Settings().LastDownloadFolder, chosen);
    conflicts.clear();

    // A dropped file lands in the shown folder, which is listed again; dropped once more,
    // it is in the way and "Skip" leaves it as it was.
    const std::string dropped = chosen + "/dropped.bin";
    TRemoteFiles::Put(dropped, RandomBytes(5000, 3));
    Drop(view, {QUrl::fromLocalFile(QString::fromStdString(dropped))});
    ASSERT_TRUE(WaitFor([&] { return Item(view, "dropped.bin") != nullptr; }));
    EXPECT_EQ(ReadBytes(home.File("dropped.bin")), ReadBytes(dropped));
    TRemoteFiles::Put(dropped, "changed");
    Drop(view, {QUrl::fromLocalFile(QString::fromStdString(dropped))});
    ASSERT_TRUE(WaitFor([&] { return !conflicts.empty() && !transfers.Panel->Running(); }));
    EXPECT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(ReadBytes(home.File("dropped.bin")), RandomBytes(5000, 3));
    EXPECT_TRUE(f.Messages.empty());

    // An entry dragged out is the file itself: no copy is staged.
    std::unique_ptr<QMimeData> dragged(view.DragData("dropped.bin"));
    EXPECT_EQ(dragged->urls(),
              QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(home.File("dropped.bin")))});
    MaybeSave(*transfers.Panel, "transfers-local");
}
