#include "config/dialogs/SshConfigImport.h"

#include "engine/SshConfig.h"
#include "ui/DialogLayout.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace korvane {
namespace {
constexpr int SSH2 = 3;
constexpr int AgentAuthType = 2; // agent and default keys, then the password
} // namespace

TSSHConnection ConnectionForSshAlias(const std::string& alias, const TSshHostConfig& resolved) {
    TSSHConnection c;
    c.Name = alias;
    c.URL = alias;
    c.Port = resolved.Port;
    c.Protocol = SSH2;
    c.AuthType = AgentAuthType;
    c.Login = resolved.User;
    c.PrivateKeyProtected = "no";
    c.TerminalType = 1; // xterm-256color, as for a new connection
    return c;
}

TFormSshConfigImport::TFormSshConfigImport(const std::vector<std::string>& aliases,
                                           const std::vector<std::string>& taken, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle("Import from ~/.ssh/config");
    HostList = new QListWidget;
    for (const std::string& alias : aliases) {
        auto* item = new QListWidgetItem(QString::fromStdString(alias), HostList);
        const bool saved = std::find(taken.begin(), taken.end(), alias) != taken.end();
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(saved ? Qt::Unchecked : Qt::Checked);
        if (saved) item->setToolTip("A saved connection has this name already.");
    }
    btnImport = new QPushButton("Import");
    btnImport->setDefault(true);
    btnCancel = new QPushButton("Cancel");
    connect(btnImport, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Hosts to add as connections:"));
    layout->addWidget(HostList);
    layout->addLayout(ButtonRow({btnImport, btnCancel}));
}

std::vector<std::string> TFormSshConfigImport::Chosen() const {
    std::vector<std::string> chosen;
    for (int i = 0; i < HostList->count(); ++i)
        if (HostList->item(i)->checkState() == Qt::Checked)
            chosen.push_back(HostList->item(i)->text().toStdString());
    return chosen;
}

} // namespace korvane
