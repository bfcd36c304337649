/*
 * Turns Host aliases read from ssh config files into saved-connection entries and offers them in a
 * checklist dialog. The constructor starts a thread that reads the hosts into Hosts. If that
 * thread was not stopped, it queues ShowHosts onto the dialog's own thread, which fills the list
 * and enables Import. Chosen maps checked rows back to Hosts by row index. The destructor raises
 * StopReading and waits for the thread.
 */
#include "config/dialogs/SshConfigImport.h"

#include "ui/DialogLayout.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <pwd.h>
#include <unistd.h>
#include <unordered_set>

namespace korvane {
namespace {
constexpr int SSH2 = 3;
constexpr int AgentAuthType = 2; // agent and default keys, then the password

// Name of the account running the program, or an empty string when the password database has no
// entry for its uid.
std::string LocalUserName() {
    if (passwd* entry = ::getpwuid(::getuid())) return entry->pw_name;
    return {};
}

} // namespace

TSSHConnection ConnectionForSshAlias(const TSshImportHost& host) {
    TSSHConnection c;
    c.Name = host.Alias;
    // The alias is the host as well, so ssh applies the file's settings for it when it connects.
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
    : QDialog(parent), Taken(std::move(taken)) {
    setWindowTitle("Import from ~/.ssh/config");
    Status = new QLabel("Reading ~/.ssh/config...");
    HostList = new QListWidget;
    HostList->setUniformItemSizes(true); // no measuring of every row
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
    // The user name is looked up here, on the creating thread, and is captured by value together
    // with the file list.
    Reader = std::thread([this, files = std::move(files), user = LocalUserName()] {
        Hosts = ReadSshImportHosts(files, user, StopReading);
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
    const std::unordered_set<std::string> saved(Taken.begin(), Taken.end());
    HostList->setUpdatesEnabled(false);
    for (const TSshImportHost& host : Hosts) {
        auto* item = new QListWidgetItem(QString::fromStdString(host.Alias), HostList);
        // Aliases already used as connection names start unchecked with a tooltip, the rest start
        // checked. Example: hosts a, b, c with b saved give a checked, b unchecked, c checked.
        const bool known = saved.count(host.Alias) > 0;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(known ? Qt::Unchecked : Qt::Checked);
        if (known) item->setToolTip("A saved connection has this name already.");
    }
    HostList->setUpdatesEnabled(true);
    IsLoaded = true;
    Status->setText(Hosts.empty() ? "~/.ssh/config names no single hosts to import."
                                  : "Hosts to add as connections:");
    btnImport->setEnabled(!Hosts.empty());
    emit HostsListed();
}

std::vector<TSshImportHost> TFormSshConfigImport::Chosen() const {
    std::vector<TSshImportHost> chosen;
    // ShowHosts added row i for Hosts[i], so a row index is a vector index; before ShowHosts runs,
    // the list and so the result are empty.
    for (int i = 0; i < HostList->count(); ++i)
        if (HostList->item(i)->checkState() == Qt::Checked)
            chosen.push_back(Hosts[static_cast<size_t>(i)]);
    return chosen;
}

} // namespace korvane
