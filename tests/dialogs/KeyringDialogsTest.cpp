// The connection manager, the properties dialog and the settings dialog with saved
// passwords in the desktop keyring: run by tests/engine/with-keyring against a Secret
// Service of its own.
#include "DialogTestSupport.h"
#include "dialogs/ColorSettingsDialog.h"
#include "dialogs/ConnectionManager.h"
#include "dialogs/ConnectionProperties.h"
#include "dialogs/KeyDialog.h"
#include "dialogs/SettingsDialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <cstdio>
#include <memory>

namespace korvane {
namespace {

using test::ReadFile;
using test::TScriptedPrompts;

// The secret of an item as the keyring's own tool reads it; "" when there is none.
std::string InKeyring(const std::string& kind, const std::string& key) {
    std::string out;
    const std::string command = "secret-tool lookup kind " + kind + " key " + key;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        ::pclose(p);
    }
    return out;
}

class KeyringDialogs : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    TUserConfiguration Settings;
    TFormKey FormKey;
    TFormConnectionProps Props{FormKey};
    TSSHConnectionList List;
    std::unique_ptr<TFormConnection> Manager;

    std::string ConnIni() const { return Dir.filePath("conn.ini").toStdString(); }

    // The program started again: the list read from conn.ini, nothing looked up.
    void Restart() {
        Manager.reset();
        List = TSSHConnectionList();
        List.LoadFromFile(ConnIni());
        Settings.Last_connection = 0;
        Manager = std::make_unique<TFormConnection>(Settings, List, ConnIni(), Props);
        Manager->FormShow();
    }

    // Opens the properties of the first entry, lets edit change the fields, says OK.
    void EditFirst(const std::function<void()>& edit) {
        TScriptedPrompts prompts;
        prompts.Dialogs.push_back([&](QDialog&) {
            edit();
            Props.Button2->click();
            return Props.result();
        });
        Manager->btnConnectionProperties->click();
    }
};

TEST_F(KeyringDialogs, PasswordsFollowTheirEntryThroughTheManager) {
    Restart();
    {
        TScriptedPrompts prompts;
        prompts.Dialogs.push_back([&](QDialog&) {
            Props.Edit_connname->setText("web");
            Props.Edit_url->setText("example.org");
            Props.Edit_login->setText("bob");
            Props.Edit_password->setText("hunter2");
            Props.Button2->click();
            return Props.result();
        });
        Manager->btnNewConnection->click();
    }
    std::string text = ReadFile(Dir.filePath("conn.ini"));
    EXPECT_NE(text.find("Passwd=\r\n"), std::string::npos) << text;
    const std::string key = List.Item(0)->PasswordKey;
    ASSERT_FALSE(key.empty());
    EXPECT_EQ(InKeyring("connection", key), "hunter2");

    // After a restart the properties show the kept password; a rename keeps its item.
    Restart();
    EXPECT_EQ(List.Item(0)->Password, "");
    QString shown;
    EditFirst([&] {
        shown = Props.Edit_password->text();
        Props.Edit_connname->setText("renamed");
    });
    EXPECT_EQ(shown, "hunter2");
    EXPECT_EQ(List.Item(0)->Name, "renamed");
    EXPECT_EQ(List.Item(0)->PasswordKey, key);
    EXPECT_EQ(InKeyring("connection", key), "hunter2");

    // Emptied by the user: gone from the keyring and from the file.
    Restart();
    EditFirst([&] { Props.Edit_password->clear(); });
    EXPECT_EQ(InKeyring("connection", key), "");
    EXPECT_EQ(ReadFile(Dir.filePath("conn.ini")).find("PasswordInKeyring"), std::string::npos);

    // A deleted entry takes its kept password along.
    EditFirst([&] { Props.Edit_password->setText("second"); });
    const std::string second = List.Item(0)->PasswordKey;
    ASSERT_EQ(InKeyring("connection", second), "second");
    TScriptedPrompts prompts; // "Delete: Are you sure?" answered OK
    Manager->btnDeleteConnection->click();
    EXPECT_EQ(List.Count(), 0);
    EXPECT_EQ(InKeyring("connection", second), "");
}

TEST_F(KeyringDialogs, SettingsShowTheKeptProxyPasswordAndTurnTheKeyringOff) {
    Restart(); // the manager gives the settings their keeper
    const std::string path = Dir.filePath("settings.ini").toStdString();
    Settings.Proxy_type = 2;
    Settings.ProxyHostname = "proxy.example";
    Settings.ProxyPassword = "pr0xy";
    Settings.SaveToFile(path);
    const std::string key = Settings.ProxyPasswordKey;
    ASSERT_FALSE(key.empty());
    EXPECT_EQ(ReadFile(Dir.filePath("settings.ini")).find("pr0xy"), std::string::npos);

    Settings.LoadFromFile(path); // as at a start: the file holds no proxy password
    ASSERT_EQ(Settings.ProxyPassword, "");
    TFormColorSettings colors;
    TFormSettings form(colors);
    TScriptedPrompts prompts;
    QString shown;
    prompts.Dialogs.push_back([&](QDialog&) {
        shown = form.edit_prx_password->text();
        EXPECT_TRUE(form.cb_keyring->isChecked());
        form.cb_keyring->setChecked(false);
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(form.Execute(Settings, path));
    EXPECT_EQ(shown, "pr0xy");
    const std::string text = ReadFile(Dir.filePath("settings.ini"));
    EXPECT_NE(text.find("\r\nPassword=pr0xy\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("UseKeyring=FALSE"), std::string::npos) << text;
    EXPECT_EQ(InKeyring("proxy", key), "");
}

} // namespace
} // namespace korvane
