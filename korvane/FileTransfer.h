// The "SFTP" button: the desktop's handler for sftp://LOGIN@HOST:PORT/DIR of the current
// tab. The file manager asks for the password itself, so no secret leaves the program.
#pragma once

#include <QString>
#include <QUrl>
#include <string_view>

namespace korvane {

constexpr int TelnetProtocol = 1;

// dir is the tab's current directory as listed (bytes, percent-encoded as they are);
// empty (nothing listed yet) gives "/". A Telnet connection's port is not an SSH port, so
// it is replaced by 22.
QUrl FileTransferUrl(const QString& login, const QString& host, int port, int protocol,
                     std::string_view dir);

} // namespace korvane
