#include "korvane/FileTransfer.h"

#include "engine/SshLogin.h"

namespace korvane {

QUrl FileTransferUrl(const QString& login, const QString& host, int port, int protocol,
                     std::string_view dir) {
    QUrl url;
    url.setScheme("sftp");
    url.setUserName(login);
    url.setHost(host);
    url.setPort(protocol == TelnetProtocol || port <= 0 ? DefaultSshPort : port);
    QByteArray path(dir.data(), qsizetype(dir.size()));
    if (!path.startsWith('/')) path.prepend('/');
    // Encoded, so that a name that is not UTF-8 keeps its bytes.
    url.setPath(QString::fromLatin1(path.toPercentEncoding("/!$&'()*+,;=:@")), QUrl::TolerantMode);
    return url;
}

} // namespace korvane
