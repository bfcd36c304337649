#include "korvane/FileTransfer.h"

namespace korvane {

QUrl FileTransferUrl(const QString& login, const QString& host, int port, int protocol,
                     const QString& dir) {
    QUrl url;
    url.setScheme("sftp");
    url.setUserName(login);
    url.setHost(host);
    url.setPort(protocol == TelnetProtocol || port <= 0 ? DefaultSshPort : port);
    QString path = dir.isEmpty() ? "/" : dir;
    if (!path.startsWith('/')) path.prepend('/');
    url.setPath(path);
    return url;
}

} // namespace korvane
