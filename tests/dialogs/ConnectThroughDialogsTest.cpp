// From nothing to a logged-in tab through the dialogs alone: a new saved
// connection with a key pair made in the key dialog, opened with "Connect...".
#include "dialogs/ConnectionManager.h"
#include "dialogs/ConnectionProperties.h"
#include "dialogs/KeyDialog.h"
#include "korvane/MenusAndBars.h"
#include "tests/korvane/MainWindowFixture.h"
#include "tests/peers/SshdPeer.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace korvane {
namespace {

using testing::TMainWindowFixture;
using testing::WaitFor;

TEST(ConnectThroughDialogs, NewConnectionWithAGeneratedKeyLogsIn) {
    testpeers::TSshdPeer sshd;
    TMainWindowFixture f;
    const auto user = testpeers::TTestUser::Load();
    testpeers::WriteTextFile(
        f.Folder().File("known_hosts"),
        testing::KnownHostsLine(sshd.Port(), sshd.HostPublicKey("ssh-ed25519")));
    // The key dialog makes its keys folder under the working folder.
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(f.Folder().Path()));

    bool startupManagerShown = false;
    bool connectChosen = false;
    QString publicKeyFile;
    // Answers each modal dialog by its type, driving its widgets and returning its result; any
    // other dialog, a message box included, fails the test with its text or class name.
    f.OnDialog = [&](QDialog& dialog) -> int {
        if (auto* manager = qobject_cast<TFormConnection*>(&dialog)) {
            if (!connectChosen) { // the showing at start, when nothing was opened
                startupManagerShown = true;
                return QDialog::Rejected;
            }
            // The properties dialog, answered by the next branch, runs inside this click; the list
            // was empty, so the new entry is the tree's first item.
            manager->btnNewConnection->click();
            manager->ConnTreeView->setCurrentItem(manager->ConnTreeView->topLevelItem(0));
            manager->btnConnect->click();
            return manager->result();
        }
        if (auto* props = qobject_cast<TFormConnectionProps*>(&dialog)) {
            props->Edit_connname->setText("e2e");
            props->Edit_url->setText("127.0.0.1");
            props->Edit_port->setText(QString::number(sshd.Port()));
            props->Edit_login->setText(QString::fromStdString(user.Name));
            // Index 1 is the key type, as the saved AuthType of 1 confirms; activated is emitted
            // by hand because setCurrentIndex alone does not emit it.
            props->cbAuthType->setCurrentIndex(1);
            emit props->cbAuthType->activated(1);
            props->keyManagement->click();
            props->Button2->click();
            return props->result();
        }
        if (auto* key = qobject_cast<TFormKey*>(&dialog)) {
            // The public half is authorized on the server before this dialog closes, so the login
            // that follows can use the new key.
            key->btnGenerate->click();
            publicKeyFile = key->editPUBFile->text();
            sshd.AuthorizeKey(testpeers::ReadTextFile(publicKeyFile.toStdString()));
            key->btnOk->click();
            return key->result();
        }
        if (auto* box = qobject_cast<QMessageBox*>(&dialog))
            ADD_FAILURE() << box->text().toStdString();
        else
            ADD_FAILURE() << dialog.metaObject()->className();
        return QDialog::Rejected;
    };

    f.Settings.MainFormCloseWarning = false; // the window closes at the end without asking
    TMainForm& w = f.Start({});
    // While this first manager is being dismissed, connectChosen is still false; only afterwards
    // does Connect... reach the branch that creates the entry.
    ASSERT_TRUE(WaitFor([&] { return startupManagerShown; }));
    connectChosen = true;
    w.Bars.Connect1->trigger();
    const bool connected = WaitFor([&] { return w.IsConnected(); });
    // The working folder is put back before the assertion, which would otherwise return with it
    // still changed.
    QDir::setCurrent(oldCwd);
    ASSERT_TRUE(connected) << sshd.LogText();

    EXPECT_NE(sshd.LogText().find("Accepted publickey for " + user.Name), std::string::npos);
    EXPECT_EQ(publicKeyFile, QString::fromStdString(f.Folder().File("keys/e2e.pub")));
    EXPECT_EQ(w.CurrentPanel->Connection->Name, "e2e");
    TSSHConnectionList saved;
    saved.LoadFromFile(f.Folder().File("conn.ini"));
    ASSERT_EQ(saved.Count(), 1);
    EXPECT_EQ(saved.Item(0)->AuthType, 1);
    EXPECT_EQ(saved.Item(0)->PrivateKeyFile, f.Folder().File("keys/e2e.pk"));
    EXPECT_EQ(saved.Item(0)->PrivateKeyProtected, "no");
    bool generatedMessage = false;
    for (const auto& m : f.Messages)
        generatedMessage |= m.Text == "Public/private key pair was generated!";
    EXPECT_TRUE(generatedMessage);
}

} // namespace
} // namespace korvane
