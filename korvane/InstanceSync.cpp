#include "korvane/InstanceSync.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QLocalSocket>
#include <QSet>
#include <sys/socket.h>
#include <unistd.h>

namespace korvane {
namespace {

// A local peer answers at once; the limit only keeps a wedged instance from
// freezing the sender.
constexpr int SendTimeoutMs = 1000;
// The message is one short line; anything longer is not ours.
constexpr qint64 MaxMessageBytes = 64;

int g_instanceCounter = 0; // several objects in one process (tests) get distinct names

} // namespace

TInstanceSync::TInstanceSync(const QString& configFolder, QObject* parent) : QObject(parent) {
    QByteArray folderKey =
        QCryptographicHash::hash(configFolder.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    Prefix = QString("korvane-%1-%2-").arg(::getuid()).arg(QString::fromLatin1(folderKey));
    Name =
        Prefix + QString("%1-%2").arg(QCoreApplication::applicationPid()).arg(++g_instanceCounter);
    Server.setSocketOptions(QLocalServer::AbstractNamespaceOption);
    Server.listen(Name);
    connect(&Server, &QLocalServer::newConnection, this, &TInstanceSync::Accept);
}

QStringList TInstanceSync::OtherInstances() const {
    // Abstract sockets leave no files behind; the kernel lists the live ones.
    QFile table("/proc/net/unix");
    QSet<QString> found;
    if (table.open(QIODevice::ReadOnly)) {
        const QString marker = "@" + Prefix;
        for (const QByteArray& line : table.readAll().split('\n')) {
            QString path = QString::fromLocal8Bit(line).section(' ', -1);
            if (path.startsWith(marker)) found.insert(path.mid(1));
        }
    }
    found.remove(Name);
    QStringList names(found.begin(), found.end());
    names.sort();
    return names;
}

int TInstanceSync::AnnounceChange() {
    int told = 0;
    for (const QString& other : OtherInstances()) {
        QLocalSocket socket;
        socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        socket.connectToServer(other);
        if (!socket.waitForConnected(SendTimeoutMs)) continue;
        socket.write(QByteArray(UpdateMessage) + "\n");
        if (socket.waitForBytesWritten(SendTimeoutMs)) ++told;
        socket.disconnectFromServer();
    }
    return told;
}

// Abstract sockets carry no file permissions: only the same user may announce.
static bool FromSameUser(const QLocalSocket& socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer,
                     &size) != 0)
        return false;
    return peer.uid == ::getuid();
}

void TInstanceSync::Accept() {
    while (QLocalSocket* socket = Server.nextPendingConnection()) {
        // Senders write at once; reading here keeps the update in one event-loop turn.
        QByteArray line;
        if (FromSameUser(*socket)) {
            while (!socket->canReadLine() && socket->bytesAvailable() <= MaxMessageBytes &&
                   socket->waitForReadyRead(SendTimeoutMs)) {
            }
            if (socket->canReadLine()) line = socket->readLine(MaxMessageBytes).trimmed();
        }
        socket->abort();
        socket->deleteLater();
        if (line == UpdateMessage) emit UpdateReceived();
    }
}

} // namespace korvane
