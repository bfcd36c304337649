// The question about a host key that is not known yet: host, port, key type and SHA256
// fingerprint, answered with "Accept once", "Accept and remember" or "Refuse".
#pragma once

#include "engine/HostKeys.h"

#include <QDialog>
#include <QStringList>

class QPushButton;

namespace korvane {

class THostKeyDialog : public QDialog {
    Q_OBJECT
public:
    THostKeyDialog(const THostKeyQuestion& question, QWidget* parent = nullptr);

    QPushButton* AcceptOnceButton;
    QPushButton* RememberButton;
    QPushButton* RefuseButton;
};

// Shows the dialog through the prompt functions; closing it refuses.
THostKeyAnswer AskHostKey(QWidget* parent, const THostKeyQuestion& question);

// The SHA256 fingerprints of the keys stored for host:port in the given known_hosts
// files (plain host entries; hashed ones cannot be matched), as OpenSSH prints them.
QStringList StoredHostKeyFingerprints(const QStringList& files, const QString& host, int port);

} // namespace korvane
