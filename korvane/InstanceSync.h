// Keeps running instances in step: each listens on a per-user local socket in the
// abstract namespace; an instance that saved one of the shared files tells every other
// instance of the same user and config folder, which then reads its files again.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

namespace korvane {

class TInstanceSync : public QObject {
    Q_OBJECT
public:
    static constexpr const char* UpdateMessage = "Korvane_Update_INIs";

    explicit TInstanceSync(const QString& configFolder, QObject* parent = nullptr);

    bool Listening() const { return Server.isListening(); }
    const QString& ServerName() const { return Name; }
    // The servers of the other instances sharing the config folder.
    QStringList OtherInstances() const;
    // Sends the update message to every other instance; returns how many got it.
    int AnnounceChange();

signals:
    void UpdateReceived();

private:
    void Accept();

    QString Prefix; // shared by all instances of this user and folder
    QString Name;
    QLocalServer Server;
};

} // namespace korvane
