// The tool bar's quick connect field against the test sshd: an address, an ssh config
// alias and a saved name open tabs through the usual login prompt; bad input is refused
// in the status bar; the history reaches settings.ini and "Save as connection..." conn.ini.
#include "korvane/QuickConnectField.h"

#include "MainWindowFixture.h"
#include "config/QuickConnect.h"
#include "dialogs/LoginPrompt.h"
#include "korvane/NameDialog.h"
#include "korvane/PaneArea.h"
#include "tests/peers/SshdPeer.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::testing;
using testpeers::ReadTextFile;
using testpeers::WriteTextFile;

namespace {

void Enter(TQuickConnectField& field, const QString& text) {
    field.setFocus();
    field.setEditText(text);
    QTest::keyClick(field.lineEdit(), Qt::Key_Return);
}

TEST(QuickConnectField, OpensAddressesAliasesAndSavedNamesAndKeepsThem) {
    testpeers::TSshdPeer sshd;
    THome home;
    const std::string user = sshd.User().Name;
    std::filesystem::create_directory(home.Folder.File(".ssh"));
    // The alias gives the port and the user: the field's address names neither.
    WriteTextFile(home.Folder.File(".ssh/config"), "Host peer\n  HostName 127.0.0.1\n  Port " +
                                                       std::to_string(sshd.Port()) + "\n  User " +
                                                       user + "\n");
    TMainWindowFixture f;
    f.Settings.MainFormCloseWarning = false;
    f.Settings.QuickConnectHistory = {"older:2222"};
    f.AddConnection("saved one", sshd.Port(), 3);
    WriteTextFile(f.Folder().File("known_hosts"),
                  KnownHostsLine(sshd.Port(), sshd.HostPublicKey("ssh-ed25519")));
    std::vector<QString> loginsAsked;
    f.OnDialog = [&](QDialog& d) {
        if (auto* login = qobject_cast<TFormGetLogin*>(&d)) {
            loginsAsked.push_back(login->editLogin->text());
            login->editPassword->setText(QString::fromStdString(sshd.User().Password));
            login->cbSave->setChecked(false);
            login->accept();
            return int(QDialog::Accepted);
        }
        if (auto* name = qobject_cast<TFormName*>(&d)) {
            name->Edit_name->setText("kept from quick");
            name->BTN_ok->click();
            return name->result();
        }
        return int(QDialog::Rejected); // the connection manager at the start
    };
    TMainForm& w = f.Start({});
    ASSERT_TRUE(WaitFor([&] { return !w.Timer1.isActive(); }));
    TQuickConnectField& field = *w.Bars.QuickConnect;
    EXPECT_EQ(field.itemText(0), "older:2222");

    // Refused with the reason, before and after the ssh config was read.
    Enter(field, "bob@");
    ASSERT_TRUE(WaitFor([&] { return !w.statusBar()->currentMessage().isEmpty(); }));
    EXPECT_EQ(w.statusBar()->currentMessage(), "No host after \"bob@\".");
    Enter(field, "my host:22");
    EXPECT_EQ(w.statusBar()->currentMessage(), "An address has no spaces.");
    EXPECT_EQ(w.TabCount(), 0);
    // Completion: the history, the saved names and the config's hosts.
    EXPECT_TRUE(field.AliasesRead());
    for (const char* offered : {"older:2222", "saved one", "peer"})
        EXPECT_TRUE(field.Completions().contains(offered)) << offered;

    // An address: the login prompt asks with the user given, then the tab is connected.
    const QString address = QString("%1@127.0.0.1:%2").arg(user.c_str()).arg(sshd.Port());
    Enter(field, address);
    ASSERT_EQ(w.TabCount(), 1);
    TPC* byAddress = w.CurrentPanel;
    EXPECT_EQ(loginsAsked, std::vector<QString>{QString::fromStdString(user)});
    EXPECT_EQ(w.PageControl1->tabText(0), address);
    EXPECT_TRUE(field.currentText().isEmpty());
    ASSERT_TRUE(WaitFor([&] { return byAddress->State == 3; })) << ScreenText(*byAddress);

    // An alias: its config supplies host, port and user; the password is asked after
    // the keys it could try.
    Enter(field, "peer");
    ASSERT_EQ(w.TabCount(), 2);
    TPC* byAlias = w.CurrentPanel;
    EXPECT_EQ(byAlias->Connection->URL, "peer");
    ASSERT_TRUE(WaitFor([&] { return byAlias->State == 3; })) << ScreenText(*byAlias);
    EXPECT_EQ(loginsAsked.back(), QString::fromStdString(user));
    Type(*byAlias, "echo alias-$((40+2))\r");
    ASSERT_TRUE(WaitForText(*byAlias, "\nalias-42")) << ScreenText(*byAlias);

    // A saved connection's name opens it, record and all.
    Enter(field, "saved one");
    ASSERT_EQ(w.TabCount(), 3);
    EXPECT_EQ(w.CurrentPanel->Connection, w.ConnectionList.Item(0));
    ASSERT_TRUE(WaitFor([&] { return w.CurrentPanel->State == 3; }));

    // Shift+Enter opens beside the focused pane, an address or a saved name alike.
    TPC* savedTab = w.CurrentPanel;
    field.setFocus();
    field.setEditText("peer");
    QTest::keyClick(field.lineEdit(), Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_EQ(w.TabCount(), 3);
    TPaneArea* area = w.AreaOf(w.PageControl1->currentWidget());
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(area->Panels().size(), 2u);
    EXPECT_EQ(area->Panels()[0], savedTab);
    TPC* byPane = area->Panels()[1];
    EXPECT_EQ(w.CurrentPanel, byPane);
    EXPECT_EQ(byPane->Connection->URL, "peer");
    ASSERT_TRUE(WaitFor([&] { return byPane->State == 3; })) << ScreenText(*byPane);
    // The menu's item takes what the field holds, and with nothing there says how.
    field.setEditText("");
    w.Bars.SplitQuick->trigger();
    EXPECT_EQ(area->Panels().size(), 2u);
    EXPECT_TRUE(w.statusBar()->currentMessage().contains("Shift+Enter"));
    field.setEditText("saved one");
    w.Bars.SplitQuick->trigger();
    ASSERT_EQ(area->Panels().size(), 3u);
    EXPECT_EQ(w.CurrentPanel->Connection, w.ConnectionList.Item(0));
    EXPECT_EQ(w.TabCount(), 3);

    const std::vector<std::string> history = {"peer", address.toStdString(), "older:2222"};
    EXPECT_EQ(w.Configuration->QuickConnectHistory, history);
    ASSERT_EQ(field.count(), 3);
    EXPECT_EQ(field.itemText(0), "peer");

    // "Save as connection..." keeps the address's tab in conn.ini; a saved tab has no need.
    const QPoint onFirst = w.PageControl1->tabBar()->tabRect(0).center();
    w.ShowTabPopup(onFirst);
    ASSERT_TRUE(w.Bars.SaveAsConnection1->isEnabled());
    w.Bars.SaveAsConnection1->trigger();
    w.Bars.TabPopup->hide();
    TSSHConnectionList saved;
    saved.LoadFromFile(f.Folder().File("conn.ini"));
    ASSERT_EQ(saved.Count(), 2);
    const TSSHConnection& kept = *saved.Item(1);
    EXPECT_EQ(kept.Name, "kept from quick");
    EXPECT_EQ(kept.URL, "127.0.0.1");
    EXPECT_EQ(kept.Port, sshd.Port());
    EXPECT_EQ(kept.Login, user);
    EXPECT_TRUE(kept.Password.empty()); // the login prompt's Save was off
    EXPECT_EQ(w.PageControl1->tabText(0), "kept from quick");
    w.ShowTabPopup(onFirst);
    EXPECT_FALSE(w.Bars.SaveAsConnection1->isEnabled());
    w.Bars.TabPopup->hide();

    w.close();
    TUserConfiguration written;
    written.LoadFromFile(f.Folder().File("settings.ini"));
    EXPECT_EQ(written.QuickConnectHistory, history);
}

} // namespace
