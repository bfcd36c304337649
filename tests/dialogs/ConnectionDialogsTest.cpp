// The connection manager and properties dialogs on real widgets, with conn.ini
// in a temporary folder.
#include "DialogTestSupport.h"
#include "dialogs/ConnectionManager.h"
#include "dialogs/ConnectionProperties.h"
#include "dialogs/KeyDialog.h"
#include "dialogs/SshConfigImport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <memory>
#include <sys/stat.h>

namespace korvane {
namespace {

using test::ReadFile;
using test::TScriptedPrompts;

constexpr int WaitMs = 30000; // a hang guard for a loaded machine

// Picks an entry by its visible text. The ASSERT fails the test but returns only from this helper,
// so the caller goes on with the box unchanged.
void Choose(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index); // as a choice of the user
}

// Members are built in declaration order, and Props takes FormKey, so FormKey has to stay above
// it. CreateManager builds the manager on Settings, List and Props and replaces any earlier one,
// so a test can build one per case.
class ConnectionDialogs : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    TUserConfiguration Settings;
    TFormKey FormKey;
    TFormConnectionProps Props{FormKey};
    TSSHConnectionList List;
    std::unique_ptr<TFormConnection> Manager;
    // Counts the manager's AnnounceChange calls, one for each change of the saved list it reports.
    int Announced = 0;

    QString ConnIni() const { return Dir.filePath("conn.ini"); }

    void WriteEntries(const std::vector<std::string>& names) {
        TSSHConnectionList list;
        for (const auto& name : names)
            list.Item(list.Add())->Name = name;
        list.SaveToFile(ConnIni().toStdString());
    }

    // The file is written first and then loaded, so the manager's list and conn.ini start equal;
    // Last_connection decides which entry FormShow selects.
    void CreateManager(const std::vector<std::string>& names, int lastConnection) {
        WriteEntries(names);
        Settings.Last_connection = lastConnection;
        List.LoadFromFile(ConnIni().toStdString());
        Manager = std::make_unique<TFormConnection>(Settings, List, ConnIni().toStdString(), Props);
        Manager->AnnounceChange = [this] { ++Announced; };
    }

    // Reads conn.ini anew, so checks see what the manager wrote rather than what it holds in
    // memory.
    TSSHConnectionList SavedList() const {
        TSSHConnectionList list;
        list.LoadFromFile(ConnIni().toStdString());
        return list;
    }
};

// Last_connection selects an entry only when it indexes one: -1, or 2 with two entries, select
// none. Properties, Delete and Connect follow the selection, while New stays enabled in every
// case.
TEST_F(ConnectionDialogs, EntryButtonsFollowTheSelectionOnShow) {
    struct Case {
        std::vector<std::string> Names;
        int LastConnection;
        int Selected;
    } cases[] = {
        {{}, -1, -1},         {{}, 0, -1},
        {{"a", "b"}, 2, -1}, // Last_connection beyond the list
        {{"a", "b"}, -1, -1}, {{"a", "b"}, 1, 1},
    };
    for (const auto& c : cases) {
        CreateManager(c.Names, c.LastConnection);
        Manager->FormShow();
        SCOPED_TRACE(c.LastConnection);
        EXPECT_EQ(Manager->SelectedIndex, c.Selected);
        EXPECT_EQ(Manager->ConnTreeView->topLevelItemCount(), int(c.Names.size()));
        const bool enabled = c.Selected >= 0;
        EXPECT_EQ(Manager->btnConnectionProperties->isEnabled(), enabled);
        EXPECT_EQ(Manager->btnDeleteConnection->isEnabled(), enabled);
        EXPECT_EQ(Manager->btnConnect->isEnabled(), enabled);
        EXPECT_TRUE(Manager->btnNewConnection->isEnabled());
    }
}

// Setting the current item, without a click, updates both SelectedIndex and LastSelected.
TEST_F(ConnectionDialogs, ChoosingANodeSelectsItAndEnablesTheButtons) {
    CreateManager({"a", "b", "c"}, -1);
    Manager->FormShow();
    Manager->ConnTreeView->setCurrentItem(Manager->ConnTreeView->topLevelItem(2));
    EXPECT_EQ(Manager->SelectedIndex, 2);
    EXPECT_EQ(Manager->LastSelected, 2);
    EXPECT_TRUE(Manager->btnConnect->isEnabled());
}

TEST_F(ConnectionDialogs, DoubleClickClosesWithThatEntry) {
    CreateManager({"a", "b", "c"}, 0);
    TScriptedPrompts prompts;
    prompts.Dialogs.push_back([](QDialog& dialog) {
        auto& manager = static_cast<TFormConnection&>(dialog);
        // Mouse events need a shown, exposed window. The single click selects the third row and
        // the double click closes the dialog with it, so Execute returns true.
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTreeWidget* tree = manager.ConnTreeView;
        // In viewport coordinates, which the mouse events sent to the viewport expect.
        const QPoint centre = tree->visualItemRect(tree->topLevelItem(2)).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, centre);
        dialog.hide();
        return dialog.result();
    });
    EXPECT_TRUE(Manager->Execute());
    EXPECT_EQ(Manager->SelectedIndex, 2);
}

TEST_F(ConnectionDialogs, NewEntryIsWrittenAndAnnounced) {
    CreateManager({"a"}, 0);
    TScriptedPrompts prompts;
    // Answers the properties dialog that New connection opens, filling it in and accepting it with
    // Button2.
    prompts.Dialogs.push_back([this](QDialog&) {
        Props.Edit_connname->setText("web1");
        Props.Edit_url->setText("example.org");
        Choose(Props.CB_protocol, "Telnet");
        Props.Edit_login->setText("me");
        Props.Edit_password->setText("pw");
        Props.rb_static->click();
        Props.Button2->click();
        return Props.result();
    });
    Manager->FormShow();
    Manager->btnNewConnection->click();
    EXPECT_TRUE(prompts.Messages.empty());
    EXPECT_EQ(Announced, 1);
    const auto saved = SavedList();
    ASSERT_EQ(saved.Count(), 2);
    const auto c = saved.Item(1);
    EXPECT_EQ(c->Name, "web1");
    EXPECT_EQ(c->URL, "example.org");
    // 23 comes from choosing Telnet, which overwrites the port field; nothing was typed there.
    EXPECT_EQ(c->Port, 23);
    EXPECT_EQ(c->Protocol, 1);
    EXPECT_EQ(c->Login, "me");
    EXPECT_EQ(c->Password, "pw");
    EXPECT_EQ(c->PromptKind, 0);
    // The static prompt radio put its example text into the prompt field.
    EXPECT_EQ(c->StaticPrompt, "-bash-2.05b$ ");
    EXPECT_EQ(c->PrivateKeyProtected, "no");
    EXPECT_EQ(c->TerminalType, 1); // new connections start on xterm-256color
    EXPECT_EQ(c->KeepAliveSeconds, 30);
    EXPECT_EQ(c->JumpHost, "");
    EXPECT_EQ(c->Environment, "");
    EXPECT_EQ(Manager->ConnTreeView->topLevelItemCount(), 2);
}

TEST_F(ConnectionDialogs, JumpHostKeepAliveAndEnvironmentGoBothWays) {
    TSSHConnection c;
    c.Name = "behind";
    c.JumpHost = "ops@gate:2022";
    // 0 turns keep-alive off, and the spin box shows it as Off rather than 0.
    c.KeepAliveSeconds = 0;
    c.Environment = "LANG=ru_RU.KOI8-R EDITOR=\"vim -u x\"";
    Props.ResetFields();
    Props.FillDialog(c);
    EXPECT_EQ(Props.Spin_keepalive->text(), "Off");
    auto back = Props.CreateFromDialog();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->JumpHost, "ops@gate:2022");
    EXPECT_EQ(back->KeepAliveSeconds, 0);
    EXPECT_EQ(back->Environment, c.Environment);
    Props.ResetFields();
    // A reset clears the environment field.
    EXPECT_EQ(Props.CreateFromDialog()->Environment, "");
    Props.Edit_jumphost->setText("  gate  ");
    Props.Spin_keepalive->setValue(15);
    back = Props.CreateFromDialog();
    // Spaces around the jump host are trimmed on save.
    EXPECT_EQ(back->JumpHost, "gate");
    EXPECT_EQ(back->KeepAliveSeconds, 15);
}

// Forwards added on the Tunnels page are saved in the stored form; a stored line this
// version cannot read is shown as such and saved back unchanged.
TEST_F(ConnectionDialogs, TunnelsAreAddedRemovedAndKeptAsStored) {
    TScriptedPrompts prompts;
    TSSHConnection c;
    c.Name = "tunnelled";
    // Forwards are separated by semicolons. The L entry, without a listen host, is shown with
    // localhost, and X:future, an unknown kind, is listed as not understood but kept.
    c.Tunnels = "L:8080:db:5432;X:future";
    Props.ResetFields();
    Props.FillDialog(c);
    ASSERT_EQ(Props.List_tunnels->count(), 2);
    EXPECT_EQ(Props.List_tunnels->item(0)->text(), "localhost:8080 -> db:5432");
    EXPECT_EQ(Props.List_tunnels->item(1)->text(), "X:future (not understood)");
    Choose(Props.cb_tunnelkind, "Dynamic SOCKS (-D)");
    // A dynamic forward has no target.
    EXPECT_FALSE(Props.Edit_tunneltarget->isEnabled());
    Props.Edit_tunnellisten->setText("127.0.0.1:1080");
    QTest::mouseClick(Props.Btn_addtunnel, Qt::LeftButton);
    Choose(Props.cb_tunnelkind, "Local (-L)");
    // 99999 is no valid port, so that add shows the one message and adds nothing; [::1]:2222 keeps
    // its brackets when stored.
    for (const char* listen : {"[::1]:2222", "99999"}) {
        Props.Edit_tunnellisten->setText(listen);
        Props.Edit_tunneltarget->setText("inner:22");
        QTest::mouseClick(Props.Btn_addtunnel, Qt::LeftButton);
    }
    Choose(Props.cb_tunnelkind, "Remote (-R)");
    EXPECT_TRUE(Props.Edit_tunneltarget->isEnabled());
    // Listen port 0 is accepted for a remote forward.
    Props.Edit_tunnellisten->setText("0");
    Props.Edit_tunneltarget->setText("localhost:80");
    QTest::mouseClick(Props.Btn_addtunnel, Qt::LeftButton);
    ASSERT_EQ(prompts.Messages.size(), 1u); // the bad port, and it was not added
    EXPECT_TRUE(prompts.Messages[0].Text.contains("bad port"));
    // Stored entries come first in stored order, then the added ones in the order they were added.
    EXPECT_EQ(Props.CreateFromDialog()->Tunnels,
              "L:8080:db:5432;X:future;D:127.0.0.1:1080;L:[::1]:2222:inner:22;R:0:localhost:80");
    // Removing row 0 drops the first stored entry; the unknown one stays.
    Props.List_tunnels->setCurrentRow(0);
    QTest::mouseClick(Props.Btn_removetunnel, Qt::LeftButton);
    EXPECT_EQ(Props.CreateFromDialog()->Tunnels,
              "X:future;D:127.0.0.1:1080;L:[::1]:2222:inner:22;R:0:localhost:80");
    Props.ResetFields();
    EXPECT_EQ(Props.CreateFromDialog()->Tunnels, "");
}

// Off unless asked for; what is saved is what each box shows.
TEST_F(ConnectionDialogs, AgentAndX11ForwardingAreOffUntilChecked) {
    // A pointer to member lets one loop body check both boxes against their fields.
    struct TBox {
        QCheckBox* Box;
        std::int32_t TSSHConnection::*Field;
    };
    for (const TBox& b : {TBox{Props.Chk_forwardagent, &TSSHConnection::ForwardAgent},
                          TBox{Props.Chk_forwardx11, &TSSHConnection::ForwardX11}}) {
        SCOPED_TRACE(b.Box->objectName().toStdString());
        Props.ResetFields();
        EXPECT_FALSE(b.Box->isChecked());
        // The returned smart pointer does not provide ->*, so .get() gives the raw pointer for the
        // member access.
        EXPECT_EQ(Props.CreateFromDialog().get()->*b.Field, 0);
        TSSHConnection c;
        c.Name = "lender";
        c.*b.Field = 1;
        Props.FillDialog(c);
        EXPECT_TRUE(b.Box->isChecked());
        EXPECT_EQ(Props.CreateFromDialog().get()->*b.Field, 1);
        EXPECT_EQ(Props.CreateFromDialog()->ForwardAgent + Props.CreateFromDialog()->ForwardX11,
                  1); // the other box stays off
        // Unchecking the box saves 0 again.
        b.Box->click();
        EXPECT_EQ(Props.CreateFromDialog().get()->*b.Field, 0);
        // Filling with a checked entry and then resetting shows that the reset alone clears the
        // box.
        Props.FillDialog(c);
        Props.ResetFields();
        EXPECT_FALSE(b.Box->isChecked());
    }
}

// The file's single hosts are offered, those saved already unchecked; the chosen ones
// are saved with what the file says of them.
TEST_F(ConnectionDialogs, ImportAddsTheChosenHostsOfTheSshConfig) {
    const QByteArray oldHome = qgetenv("HOME");
    // HOME points at the temporary folder so the import reads the config written below; it is put
    // back after the dialog.
    qputenv("HOME", Dir.path().toUtf8());
    QDir(Dir.path()).mkpath(".ssh");
    // web has its own settings block, Host db old names two hosts on one line, and Host * is a
    // pattern, which is not offered. old is saved already, so it is offered unchecked.
    std::ofstream(Dir.filePath(".ssh/config").toStdString())
        << "Host web\n  HostName 10.0.0.5\n  Port 2222\n  User deploy\n"
           "Host db old\n  User dba\nHost *\n  ServerAliveInterval 5\n";
    CreateManager({"old"}, 0);
    TScriptedPrompts prompts;
    QStringList offered, checked;
    prompts.Dialogs.push_back([&](QDialog& dialog) {
        auto& import = dynamic_cast<TFormSshConfigImport&>(dialog);
        // The file is loaded on a worker, so the host list is read only once Loaded() is true.
        EXPECT_TRUE(QTest::qWaitFor([&] { return import.Loaded(); }, WaitMs));
        QAbstractItemModel* hosts = import.HostList->model();
        for (int i = 0; i < hosts->rowCount(); ++i) {
            const QModelIndex item = hosts->index(i, 0);
            offered << item.data().toString();
            if (item.data(Qt::CheckStateRole) == Qt::Checked) checked << item.data().toString();
        }
        hosts->setData(hosts->index(1, 0), Qt::Unchecked, Qt::CheckStateRole); // not "db"
        import.btnImport->click();
        return import.result();
    });
    Manager->FormShow();
    Manager->btnImportSshConfig->click();
    qputenv("HOME", oldHome);

    EXPECT_EQ(offered, QStringList({"web", "db", "old"}));
    EXPECT_EQ(checked, QStringList({"web", "db"}));
    EXPECT_EQ(Announced, 1);
    const auto saved = SavedList();
    // old plus the imported web; db was unchecked above.
    ASSERT_EQ(saved.Count(), 2);
    const auto web = saved.Item(1);
    EXPECT_EQ(web->Name, "web");
    EXPECT_EQ(web->URL, "web"); // the file applies again when it connects
    EXPECT_EQ(web->Port, 2222);
    EXPECT_EQ(web->Login, "deploy");
    EXPECT_EQ(web->Protocol, 3);
    EXPECT_EQ(web->AuthType, 2);
    EXPECT_EQ(Manager->ConnTreeView->topLevelItemCount(), 2);
}

// The file is read on a worker: here it is a pipe nobody writes to yet, and the dialog
// is up and answers (a read on the UI thread would never have shown it).
TEST_F(ConnectionDialogs, ImportReadsTheSshConfigOffTheUiThread) {
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", Dir.path().toUtf8());
    QDir(Dir.path()).mkpath(".ssh");
    const std::string pipe = Dir.filePath(".ssh/config").toStdString();
    // Opening a FIFO for reading blocks until a writer opens it, so a read on the UI thread would
    // hang before the dialog could answer.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    CreateManager({}, -1);
    TScriptedPrompts prompts;
    QStringList offered;
    prompts.Dialogs.push_back([&](QDialog& dialog) {
        auto& import = dynamic_cast<TFormSshConfigImport&>(dialog);
        // After 50 ms the read is still pending, yet the dialog is up: Import stays disabled and
        // the status shows the read under way.
        QTest::qWait(50);
        EXPECT_FALSE(import.Loaded());
        EXPECT_FALSE(import.btnImport->isEnabled());
        EXPECT_EQ(import.Status->text(), "Reading ~/.ssh/config...");
        // The temporary stream writes the text and closes at the end of the statement, so the
        // worker's read gets it followed by end of file.
        std::ofstream(pipe) << "Host one\n  Port 2201\nHost two one\n  User u2\n";
        EXPECT_TRUE(QTest::qWaitFor([&] { return import.Loaded(); }, WaitMs));
        for (int i = 0; i < import.HostList->model()->rowCount(); ++i)
            offered << import.HostList->model()->index(i, 0).data().toString();
        import.btnImport->click();
        return import.result();
    });
    Manager->FormShow();
    Manager->btnImportSshConfig->click();
    qputenv("HOME", oldHome);
    // one, named again in the second Host line, is offered once.
    EXPECT_EQ(offered, QStringList({"one", "two"}));
    const auto saved = SavedList();
    ASSERT_EQ(saved.Count(), 2);
    // one takes Port 2201 from its own block and User u2 from the Host two one block, which names
    // it too; two has no port, so it gets 22.
    EXPECT_EQ(saved.Item(0)->Port, 2201);
    EXPECT_EQ(saved.Item(0)->Login, "u2");
    EXPECT_EQ(saved.Item(1)->Port, 22);
}

TEST_F(ConnectionDialogs, APortOfLettersIsReportedAndTheFileStillWritten) {
    struct Case {
        bool New;
        const char* Message;
    } cases[] = {
        {true, "Error creating new connection"},
        {false, "Error on setting connection's properties"},
    };
    for (const auto& c : cases) {
        CreateManager({"a"}, 0);
        // Removed so that the file's return proves the manager wrote it again after the failure.
        QFile::remove(ConnIni());
        Announced = 0;
        TScriptedPrompts prompts;
        prompts.Dialogs.push_back([this](QDialog&) {
            Props.Edit_connname->setText("renamed");
            Props.Edit_port->setText("ssh");
            Props.Button2->click();
            return Props.result();
        });
        Manager->FormShow();
        (c.New ? Manager->btnNewConnection : Manager->btnConnectionProperties)->click();
        // Letters in the port fail the entry; new and edited entries report different messages,
        // and the change is announced either way.
        EXPECT_EQ(prompts.MessageTexts(), QStringList{c.Message});
        EXPECT_EQ(Announced, 1);
        const auto saved = SavedList(); // written again, without the bad entry
        ASSERT_EQ(saved.Count(), 1);
        // The edit was not applied: the entry keeps its old name a.
        EXPECT_EQ(saved.Item(0)->Name, "a");
    }
}

TEST_F(ConnectionDialogs, AnEmptyNameKeepsThePropertiesOpen) {
    CreateManager({}, -1);
    TScriptedPrompts prompts;
    prompts.Dialogs.push_back([&](QDialog&) {
        Props.Button2->click();
        // OK without a name leaves the dialog open and rejected so far, with an error message; the
        // test then names it and accepts.
        EXPECT_EQ(Props.result(), QDialog::Rejected);
        EXPECT_EQ(prompts.MessageTexts(), QStringList{"Please, choose connection name!"});
        EXPECT_EQ(prompts.Messages.back().Kind, TPromptKind::Error);
        Props.Edit_connname->setText("x");
        Props.Button2->click();
        return Props.result();
    });
    // BeepCount is a running total, so it is read before and compared after.
    const int beeps = TPrompts::BeepCount();
    Manager->btnNewConnectionClick();
    EXPECT_EQ(TPrompts::BeepCount(), beeps + 1);
    EXPECT_EQ(SavedList().Count(), 1);
}

TEST_F(ConnectionDialogs, DeleteAsksAndTheLastEntryLeavesAnEmptyFile) {
    for (auto answer : {QMessageBox::Cancel, QMessageBox::Ok}) {
        CreateManager({"only"}, 0);
        Announced = 0;
        TScriptedPrompts prompts;
        prompts.Answer = answer;
        Manager->FormShow();
        Manager->btnDeleteConnection->click();
        ASSERT_EQ(prompts.MessageTexts(), QStringList{"Delete: Are you sure?"});
        EXPECT_EQ(prompts.Messages[0].Kind, TPromptKind::Warning);
        // Cancel keeps the entry and the file content; OK removes both.
        const bool deleted = answer == QMessageBox::Ok;
        EXPECT_EQ(Manager->ConnectionList.Count(), deleted ? 0 : 1);
        EXPECT_EQ(Announced, deleted ? 1 : 0);
        // Deleting the last entry leaves a conn.ini with no content.
        EXPECT_EQ(ReadFile(ConnIni()).empty(), deleted);
        // With nothing left selected, Connect is disabled.
        EXPECT_EQ(Manager->btnConnect->isEnabled(), !deleted);
    }
}

TEST_F(ConnectionDialogs, ReloadShowsTheOtherInstancesListAndRefillsOpenProperties) {
    CreateManager({"a", "b"}, 1);
    Manager->FormShow();
    Props.ResetFields();
    // Shown so that ReloadView finds the properties dialog open.
    Props.show();
    // Another instance's save, done here by rewriting conn.ini and loading it into the manager's
    // list.
    WriteEntries({"x", "y", "z"});
    Manager->ConnectionList.LoadFromFile(ConnIni().toStdString());
    Manager->ReloadView();
    Props.hide();
    ASSERT_EQ(Manager->ConnTreeView->topLevelItemCount(), 3);
    EXPECT_EQ(Manager->ConnTreeView->topLevelItem(2)->text(0), "z");
    // The selection stays at index 1, now y, and the open properties show that entry.
    EXPECT_EQ(Manager->SelectedIndex, 1);
    EXPECT_EQ(Props.Edit_connname->text(), "y");
}

TEST_F(ConnectionDialogs, OpenInTabsComesFromTheSettingsAndGoesBackAtTheEnd) {
    for (bool inTabs : {false, true}) {
        Settings.OpenInTabs = inTabs;
        CreateManager({"a"}, 0);
        // The checkbox starts from Settings.OpenInTabs.
        EXPECT_EQ(Manager->OpenInTabs(), inTabs);
        Manager->chkOpenInTabs->setChecked(!inTabs);
        // FormDestroy writes the checkbox back into Settings.
        Manager->FormDestroy();
        EXPECT_EQ(Settings.OpenInTabs, !inTabs);
    }
}

class ConnectionProps : public ::testing::Test {
protected:
    TFormKey FormKey;
    TFormConnectionProps Props{FormKey};
    void SetUp() override { Props.ResetFields(); }
};

// Choosing a protocol overwrites the typed 2222 with that protocol's port.
TEST_F(ConnectionProps, ProtocolSetsThePortOverWhatWasTyped) {
    const std::pair<const char*, const char*> cases[] = {
        {"Telnet", "23"}, {"SSH1", "22"}, {"SSH2", "22"}, {"SSH-Auto", "22"}};
    for (const auto& [protocol, port] : cases) {
        Props.Edit_port->setText("2222");
        Choose(Props.CB_protocol, protocol);
        EXPECT_EQ(Props.Edit_port->text(), port) << protocol;
    }
}

TEST_F(ConnectionProps, LocalShellHasNoHostPortOrLogin) {
    auto remoteFields = [&] {
        return std::vector<bool>{Props.Edit_url->isEnabled(), Props.Edit_port->isEnabled(),
                                 Props.cbAuthType->isEnabled(), Props.Edit_login->isEnabled(),
                                 Props.Edit_password->isEnabled()};
    };
    const std::vector<bool> off(5, false), on(5, true);
    Props.Edit_port->setText("2222");
    // A local shell disables host, port, auth type, login and password, and key management too.
    Choose(Props.CB_protocol, "Local shell");
    EXPECT_EQ(remoteFields(), off);
    EXPECT_FALSE(Props.keyManagement->isEnabled());
    EXPECT_EQ(Props.Edit_port->text(), "2222"); // left alone: it is not used
    Choose(Props.CB_protocol, "SSH2");
    EXPECT_EQ(remoteFields(), on);
    // Back on SSH2 the fields are enabled again and the port is set to 22.
    EXPECT_EQ(Props.Edit_port->text(), "22");

    // A stored local shell comes back as one, whatever its port field holds.
    Props.Edit_connname->setText("here");
    Choose(Props.CB_protocol, "Local shell");
    Props.Edit_port->clear();
    const auto created = Props.CreateFromDialog();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->Protocol, LocalShellProtocol);
    // An empty port field is saved as 0 for a local shell, without the error that letters cause.
    EXPECT_EQ(created->Port, 0);
    Props.ResetFields();
    EXPECT_EQ(remoteFields(), on);
    Props.FillDialog(*created);
    EXPECT_EQ(Props.CB_protocol->currentText(), "Local shell");
    // Filling from the saved entry disables the remote fields again.
    EXPECT_EQ(remoteFields(), off);
}

TEST_F(ConnectionProps, PromptRadiosPutTheirExample) {
    // Each radio overwrites the typed prompt with its own example.
    Props.Edit_Prompt->setText("typed");
    Props.rb_static->click();
    EXPECT_EQ(Props.Edit_Prompt->text(), "-bash-2.05b$ ");
    Props.rb_regex->click();
    EXPECT_EQ(Props.Edit_Prompt->text(), "[\\$%#>] $");
}

TEST_F(ConnectionProps, AuthTypeSwitchesPasswordAndKeyManagement) {
    for (const char* kind : {"Public Key", "Password"}) {
        Choose(Props.cbAuthType, kind);
        // Password enables its field and label; a key enables key management instead.
        const bool password = QString(kind) == "Password";
        EXPECT_EQ(Props.Edit_password->isEnabled(), password) << kind;
        EXPECT_EQ(Props.Label14->isEnabled(), password) << kind;
        EXPECT_EQ(Props.keyManagement->isEnabled(), !password) << kind;
    }
}

TEST_F(ConnectionProps, FillDialogAfterResetShowsTheEntry) {
    // Protocol and ProtocolEntry pair a stored protocol with the combo index it selects: 3 gives
    // 2, 1 gives 0, and 0 selects no entry yet still saves back as 0. TerminalType 0 survives the
    // reset's default.
    struct Case {
        int PromptKind;
        int Protocol;
        bool StaticOn; // expected
        int ProtocolEntry;
        int TerminalType;
    } cases[] = {
        {0, 3, true, 2, 0}, // a VT100 entry stays VT100 after the reset's default
        {1, 1, false, 0, 1},
        {7, 0, false, -1, 0}, // unknown kind leaves the radios; protocol 0 selects none
    };
    for (const auto& c : cases) {
        Props.ResetFields();
        TSSHConnection entry;
        entry.Name = "n";
        entry.Port = 2200;
        entry.Protocol = c.Protocol;
        entry.PromptKind = c.PromptKind;
        entry.TerminalType = c.TerminalType;
        entry.StaticPrompt = "host> ";
        entry.PrivateKeyFile = "/k.pk";
        entry.PrivateKeyProtected = "yes";
        Props.FillDialog(entry);
        SCOPED_TRACE(c.PromptKind);
        // Kind 7 checks neither radio, so the static radio stays as the reset left it, off.
        EXPECT_EQ(Props.rb_static->isChecked(), c.StaticOn);
        EXPECT_EQ(Props.Edit_Prompt->text(), "host> ");
        EXPECT_EQ(Props.CB_protocol->currentIndex(), c.ProtocolEntry);
        // The key file and its protection land in the key dialog's fields.
        EXPECT_EQ(FormKey.editKM->text(), "/k.pk");
        EXPECT_TRUE(FormKey.chkKeyProtected->isChecked());
        const auto back = Props.CreateFromDialog();
        ASSERT_TRUE(back);
        EXPECT_EQ(back->Protocol, c.Protocol);
        EXPECT_EQ(back->Port, 2200);
        EXPECT_EQ(back->TerminalType, c.TerminalType);
        // Saved as 0 only with the static radio on, otherwise 1, so kind 7 comes back as 1.
        EXPECT_EQ(back->PromptKind, c.StaticOn ? 0 : 1);
    }
}

// "Encoding:" offers UTF-8 first; a stored name shows whatever its case, UTF-8 is kept as
// the empty default, and a name this machine does not offer survives a save.
TEST_F(ConnectionProps, EncodingShowsAndKeepsTheStoredName) {
    ASSERT_GT(Props.cb_encoding->count(), 1);
    EXPECT_EQ(Props.cb_encoding->itemText(0), "UTF-8");
    const int offered = Props.cb_encoding->count();
    // Stored names match in any case and show in the offered spelling; UTF-8 is saved as the empty
    // default; a name not offered is added as an extra entry so it shows and survives a save.
    const struct {
        std::string Stored, Shown, Saved;
    } cases[] = {
        {"", "UTF-8", ""},
        {"utf-8", "UTF-8", ""},
        {"koi8-r", "KOI8-R", "KOI8-R"},
        {"GBK", "GBK", "GBK"},
        {"x-unknown-42", "x-unknown-42", "x-unknown-42"},
        {"Big5", "Big5", "Big5"}, // the unknown entry of the last one is gone again
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored);
        Props.ResetFields();
        EXPECT_EQ(Props.cb_encoding->currentIndex(), 0);
        TSSHConnection entry;
        entry.Name = "n";
        entry.Encoding = c.Stored;
        Props.FillDialog(entry);
        EXPECT_EQ(Props.cb_encoding->currentText().toStdString(), c.Shown);
        const auto back = Props.CreateFromDialog();
        ASSERT_TRUE(back);
        EXPECT_EQ(back->Encoding, c.Saved);
    }
    // Each fill drops the extra entry of the fill before, so the count ends where it began.
    EXPECT_EQ(Props.cb_encoding->count(), offered);
}

TEST_F(ConnectionProps, KeyManagementNeedsAName) {
    TScriptedPrompts prompts;
    Choose(Props.cbAuthType, "Public Key");
    Props.keyManagement->click();
    // Key management asks for a connection name first, since the generated key files are named
    // after it.
    EXPECT_EQ(prompts.MessageTexts(), QStringList{"Please, choose connection name!"});
}

TEST_F(ConnectionProps, KeyFileChosenInACancelledKeyDialogIsStillTaken) {
    TScriptedPrompts prompts;
    prompts.Dialogs.push_back([this](QDialog& dialog) {
        EXPECT_EQ(&dialog, &FormKey);
        // The key dialog opens on its key generation page.
        EXPECT_EQ(FormKey.Pages->currentWidget(), FormKey.tbGenerateKeys);
        FormKey.editKM->setText("/elsewhere/web1.pk");
        FormKey.chkKeyProtected->setChecked(true);
        return int(QDialog::Rejected);
    });
    QTemporaryDir cwd;
    const QString old = QDir::currentPath();
    // A temporary working folder, because the key dialog works under the working folder.
    QDir::setCurrent(cwd.path());
    Props.Edit_connname->setText("web1");
    Choose(Props.cbAuthType, "Public Key");
    Props.keyManagement->click();
    QDir::setCurrent(old);
    const auto c = Props.CreateFromDialog();
    ASSERT_TRUE(c);
    // Though the key dialog was rejected, the key file and protection chosen in it are taken.
    EXPECT_EQ(c->AuthType, 1);
    EXPECT_EQ(c->PrivateKeyFile, "/elsewhere/web1.pk");
    EXPECT_EQ(c->PrivateKeyProtected, "yes");
}

} // namespace
} // namespace korvane
