// "Connection properties": edits one saved connection.
#pragma once

#include "config/SSHConnection.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace korvane {

class TFormKey;
class THighlightRulesPage;

inline constexpr const char* DynamicPromptExample = "[\\$%#>] $";
inline constexpr const char* StaticPromptExample = "-bash-2.05b$ ";

class TFormConnectionProps : public QDialog {
    Q_OBJECT
public:
    // The key dialog holds the private key file and its "password protected" box.
    explicit TFormConnectionProps(TFormKey& formKey, QWidget* parent = nullptr);

    // Shows the dialog modally; returns QDialog::Accepted for "OK".
    int Execute();

    void ResetFields();
    void FillDialog(const TSSHConnection& connection);
    // A new record from the fields; nullptr when the port is not a number.
    [[nodiscard]] std::shared_ptr<TSSHConnection> CreateFromDialog() const;

    void Button2Click();
    void cbAuthTypeChange();
    void CB_protocolChange();
    void ProtocolFieldsChange();
    void rb_regexClick();
    void rb_staticClick();
    void keyManagementClick();
    void AddTunnelClick();
    void RemoveTunnelClick();

    QTabWidget* Pages = nullptr;
    QLineEdit* Edit_connname = nullptr;
    QLineEdit* Edit_url = nullptr;
    QLineEdit* Edit_port = nullptr;
    QComboBox* CB_protocol = nullptr;
    QComboBox* cbAuthType = nullptr;
    QLineEdit* Edit_login = nullptr;
    QLabel* Label14 = nullptr; // "Password:"
    QLineEdit* Edit_password = nullptr;
    QPushButton* keyManagement = nullptr;
    QLineEdit* Edit_jumphost = nullptr; // a saved connection's name or user@host:port
    QSpinBox* Spin_keepalive = nullptr; // seconds; 0 off
    QComboBox* cb_terminaltype = nullptr;
    QComboBox* cb_encoding = nullptr;      // "Encoding:", UTF-8 first
    QLineEdit* Edit_environment = nullptr; // SSH: "NAME=VALUE ..." for the shell
    QRadioButton* rb_regex = nullptr;
    QRadioButton* rb_static = nullptr;
    QLineEdit* Edit_Prompt = nullptr;
    // "Tunnels" page: the forwards as stored ("L:...", kept as written), one per line.
    QListWidget* List_tunnels = nullptr;
    QComboBox* cb_tunnelkind = nullptr;     // Local, Remote, Dynamic (SOCKS)
    QLineEdit* Edit_tunnellisten = nullptr; // "[address:]port"
    QLineEdit* Edit_tunneltarget = nullptr; // "host:port"; none for Dynamic
    QPushButton* Btn_addtunnel = nullptr;
    QPushButton* Btn_removetunnel = nullptr;
    QCheckBox* Chk_forwardagent = nullptr; // lend the local agent to the server
    QCheckBox* Chk_forwardx11 = nullptr;   // the server's X11 programs show here
    // "Highlighting": this connection's rules, drawn after the settings' ones.
    THighlightRulesPage* HighlightPage = nullptr;
    QPushButton* Button2 = nullptr; // "OK"
    QPushButton* Button1 = nullptr; // "Cancel"

private:
    void SelectEncoding(const std::string& name);
    QWidget* BuildMainPage();
    QWidget* BuildEmulationPage();
    QWidget* BuildTunnelsPage();
    void AddTunnelItem(const std::string& text);
    bool NameGiven();

    TFormKey& FormKey;
};

} // namespace korvane
