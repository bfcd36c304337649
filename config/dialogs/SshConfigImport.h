// "Import from ~/.ssh/config": lists the file's concrete Host entries with a check
// box each; the chosen ones become saved connections that connect by the alias.
#pragma once

#include "config/SSHConnection.h"

#include <QDialog>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace korvane {

struct TSshHostConfig;

// A saved connection for an alias: SSH2, agent and default keys, the alias as the
// host so that the file still applies when it connects.
TSSHConnection ConnectionForSshAlias(const std::string& alias, const TSshHostConfig& resolved);

class TFormSshConfigImport : public QDialog {
    Q_OBJECT
public:
    // Aliases named in taken are listed unchecked: they are saved already.
    TFormSshConfigImport(const std::vector<std::string>& aliases,
                         const std::vector<std::string>& taken, QWidget* parent = nullptr);
    std::vector<std::string> Chosen() const;

    QListWidget* HostList = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnCancel = nullptr;
};

} // namespace korvane
