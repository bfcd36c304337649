/*
 * Reads the Host entries of the given ssh config files on a worker thread, then shows them in a
 * checkable list model; aliases that match a saved connection name start unchecked. The worker
 * fills Hosts and Saved, then queues ShowHosts to the dialog's thread, which moves both into the
 * model and enables Import when there is anything to choose. The destructor sets StopReading and
 * joins the worker, so the thread does not outlive the dialog. Chosen gives the checked hosts, and
 * ConnectionForSshAlias turns each one into a saved connection.
 */
#include "dialogs/SshConfigImport.h"

#include "ui/DialogLayout.h"

#include <QAbstractListModel>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_set>

namespace korvane {
namespace {
constexpr int SSH2 = 3;
constexpr int AgentAuthType = 2; // agent and default keys, then the password

} // namespace

class TSshHostListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void Show(std::vector<TSshImportHost> hosts, std::vector<char> saved) {
        beginResetModel();
        Hosts = std::move(hosts);
        Saved = std::move(saved);
        // Every host starts checked, and only those whose name is saved already are unchecked;
        // Saved has one entry per host, filled by the worker.
        Checked.assign(Hosts.size(), 1);
        for (size_t i = 0; i < Saved.size(); ++i)
            Checked[i] = !Saved[i];
        endResetModel();
    }
    std::vector<TSshImportHost> Chosen() const {
        std::vector<TSshImportHost> chosen;
        for (size_t i = 0; i < Hosts.size(); ++i)
            if (Checked[i]) chosen.push_back(Hosts[i]);
        return chosen;
    }

    int rowCount(const QModelIndex& parent) const override {
        // A flat list: a valid parent has no children.
        return parent.isValid() ? 0 : static_cast<int>(Hosts.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        const size_t row = static_cast<size_t>(index.row());
        if (role == Qt::DisplayRole) return QString::fromStdString(Hosts[row].Alias);
        if (role == Qt::CheckStateRole) return Checked[row] ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::ToolTipRole && Saved[row])
            return "A saved connection has this name already.";
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex&) const override {
        // The rows are checkable but cannot be selected.
        return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (!index.isValid() || role != Qt::CheckStateRole) return false;
        Checked[static_cast<size_t>(index.row())] = value.toInt() == Qt::Checked;
        emit dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }

private:
    std::vector<TSshImportHost> Hosts;
    std::vector<char> Saved, Checked;
};

TSSHConnection ConnectionForSshAlias(const TSshImportHost& host) {
    TSSHConnection c;
    c.Name = host.Alias;
    c.URL = host.Alias;
    c.Port = host.Port;
    c.Protocol = SSH2;
    c.AuthType = AgentAuthType;
    c.Login = host.User;
    c.PrivateKeyProtected = "no";
    c.TerminalType = 1; // xterm-256color, as for a new connection
    return c;
}

TFormSshConfigImport::TFormSshConfigImport(std::vector<std::string> files,
                                           std::vector<std::string> taken, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle("Import from ~/.ssh/config");
    Status = new QLabel("Reading ~/.ssh/config...");
    Model = new TSshHostListModel(this);
    HostList = new QListView;
    HostList->setUniformItemSizes(true); // no measuring of every row
    HostList->setModel(Model);
    btnImport = new QPushButton("Import");
    btnImport->setDefault(true);
    btnImport->setEnabled(false);
    btnCancel = new QPushButton("Cancel");
    connect(btnImport, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Status);
    layout->addWidget(HostList);
    layout->addLayout(ButtonRow({btnImport, btnCancel}));
    // files and taken are moved into the thread, which alone uses them.
    Reader = std::thread([this, files = std::move(files), taken = std::move(taken)] {
        Hosts = ReadSshImportHosts(files, StopReading);
        const std::unordered_set<std::string> known(taken.begin(), taken.end());
        for (const TSshImportHost& host : Hosts)
            Saved.push_back(known.count(host.Alias) > 0);
        // After a stop the result is not posted, because the dialog is being destroyed.
        if (!StopReading)
            QMetaObject::invokeMethod(
                this, [this] { ShowHosts(); }, Qt::QueuedConnection);
    });
}

TFormSshConfigImport::~TFormSshConfigImport() {
    StopReading = true;
    Reader.join(); // a ShowHosts still queued goes with this object
}

void TFormSshConfigImport::ShowHosts() {
    // Checked before Hosts is moved into the model, which leaves the member empty.
    const bool none = Hosts.empty();
    Model->Show(std::move(Hosts), std::move(Saved));
    IsLoaded = true;
    Status->setText(none ? "~/.ssh/config names no single hosts to import."
                         : "Hosts to add as connections:");
    btnImport->setEnabled(!none);
    // Emitted once the list is filled; by then IsLoaded is already true for any slot that calls
    // Loaded().
    emit HostsListed();
}

std::vector<TSshImportHost> TFormSshConfigImport::Chosen() const {
    return Model->Chosen();
}

} // namespace korvane
