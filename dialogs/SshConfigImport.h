// "Import from ~/.ssh/config": lists the file's concrete Host entries with a check
// box each; the chosen ones become saved connections that connect by the alias.
// The files are read on a worker thread: tens of thousands of hosts take a moment,
// and the window stays responsive meanwhile.
#pragma once

#include "config/SSHConnection.h"
#include "engine/SshImportHosts.h"

#include <QDialog>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

class QLabel;
class QListView;
class QPushButton;

namespace korvane {

class TSshHostListModel;

// A saved connection for an alias: SSH2, agent and default keys, the alias as the
// host so that the file still applies when it connects.
TSSHConnection ConnectionForSshAlias(const TSshImportHost& host);

class TFormSshConfigImport : public QDialog {
    Q_OBJECT
public:
    // files: the first names the hosts (DefaultSshConfigFiles). Aliases named in taken
    // are listed unchecked: they are saved already.
    TFormSshConfigImport(std::vector<std::string> files, std::vector<std::string> taken,
                         QWidget* parent = nullptr);
    ~TFormSshConfigImport() override; // stops the reading and waits for it

    bool Loaded() const { return IsLoaded; }
    // The checked hosts, in the file's order.
    std::vector<TSshImportHost> Chosen() const;

    QLabel* Status = nullptr;
    QListView* HostList = nullptr; // a check box per host; a model, not 80,000 widgets items
    QPushButton* btnImport = nullptr;
    QPushButton* btnCancel = nullptr;

signals:
    void HostsListed(); // the reading is done and the list filled

private:
    void ShowHosts();

    TSshHostListModel* Model = nullptr;
    // The worker's, until it has posted ShowHosts.
    std::vector<TSshImportHost> Hosts;
    std::vector<char> Saved; // per host: a saved connection has its name
    std::atomic<bool> StopReading{false};
    std::thread Reader;
    bool IsLoaded = false;
};

} // namespace korvane
