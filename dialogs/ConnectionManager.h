// "Connections": lists the saved connections, creates, edits and deletes them
// and picks the one to connect to.
#pragma once

#include "config/SSHConnectionList.h"
#include "config/UserConfiguration.h"
#include "engine/SavedPasswords.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace korvane {

class TFormConnectionProps;

class TFormConnection : public QDialog {
    Q_OBJECT
public:
    // The list is the program's one list, read from connIniPath and written at
    // program end by its owner (the main window); the manager writes it after
    // every change it makes. Takes Last_connection and OpenInTabs. The manager keeps
    // the saved passwords: it hands the list and the settings a keeper that puts them
    // into the desktop keyring, when one answers.
    TFormConnection(TUserConfiguration& settings, TSSHConnectionList& list, std::string connIniPath,
                    TFormConnectionProps& props, QWidget* parent = nullptr);

    // Filled in by the main window: tells the other running instances.
    std::function<void()> AnnounceChange;

    // Shows the manager modally. True when it closed through "Connect" or a
    // double click with an entry chosen; SelectedIndex names it.
    bool Execute();
    bool OpenInTabs() const;
    // Every chosen entry, in list order; more than one opens them all at once.
    std::vector<int> SelectedIndexes() const;
    // Several chosen: as panes of one tab, else each in a tab of its own.
    bool OpenAsPanes() const;

    // At program end, before settings.ini is written: stores "Open connections in tabs".
    void FormDestroy();

    void FormShow();
    void RefreshTree();
    // After conn.ini was read again on another instance's announcement.
    void ReloadView();

    void ConnTreeViewChange();
    void ConnTreeViewDblClick();
    void btnNewConnectionClick();
    void btnConnectionPropertiesClick();
    void btnDeleteConnectionClick();
    // Adds the Host entries chosen from ~/.ssh/config as connections.
    void btnImportSshConfigClick();

    TSSHConnectionList& ConnectionList;
    int SelectedIndex = -1;
    int LastSelected = -1;
    bool TreeUpdating = false;

    QLabel* Label7 = nullptr;
    QTreeWidget* ConnTreeView = nullptr;
    QPushButton* btnNewConnection = nullptr;
    QPushButton* btnConnectionProperties = nullptr;
    QPushButton* btnDeleteConnection = nullptr;
    QPushButton* btnImportSshConfig = nullptr;
    QPushButton* btnConnect = nullptr;
    QPushButton* btnClose = nullptr;
    QCheckBox* chkOpenInTabs = nullptr;
    QCheckBox* chkOpenAsPanes = nullptr;

private:
    int SelectedNode() const;
    void EnableEntryButtons(bool enable);
    void SaveAndAnnounce();

    TUserConfiguration& Settings;
    std::string ConnIniPath;
    TFormConnectionProps& Props;
    std::shared_ptr<TSavedPasswords> Passwords;
};

} // namespace korvane
