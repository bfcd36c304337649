// The "SFTP" button: the desktop's handler for sftp://LOGIN@HOST:PORT/DIR of the current
// tab. The file manager asks for the password itself, so no secret leaves the program.
#pragma once

#include <QString>
#include <QUrl>

namespace korvane {

constexpr int TelnetProtocol = 1;
constexpr int DefaultSshPort = 22;

// dir is the tab's current directory; empty (nothing listed yet) gives "/". A Telnet
// connection's port is not an SSH port, so it is replaced by 22.
QUrl FileTransferUrl(const QString& login, const QString& host, int port, int protocol,
                     const QString& dir);

} // namespace korvane
