/*
 * Builds the modal question about an unknown host key, maps its outcome to THostKeyAnswer, and
 * reads the fingerprints already stored for a host from known_hosts files. The dialog's buttons
 * end exec() with distinct codes: two custom values for the accepts and reject() for Refuse.
 * AskHostKey runs the dialog through TPrompts::Exec, so a test handler can answer it, and
 * translates the code. StoredHostKeyFingerprints scans each file line by line, matches plain host
 * entries and hashes the stored key into the OpenSSH SHA256 form.
 */
#include "ui/HostKeyDialog.h"

#include "ui/DialogLayout.h"
#include "ui/Prompts.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {
namespace {

// exec() results; Rejected (0) stands for Refuse.
constexpr int AnswerAcceptOnce = 2;
// Both values differ from Accepted (1) and Rejected (0), so no other way of closing the dialog
// reads as an accept.
constexpr int AnswerRemember = 3;

} // namespace

THostKeyDialog::THostKeyDialog(const THostKeyQuestion& q, QWidget* parent)
    : QDialog(parent), AcceptOnceButton(new QPushButton("Accept once", this)),
      RememberButton(new QPushButton("Accept and remember", this)),
      RefuseButton(new QPushButton("Refuse", this)) {
    setWindowTitle("Unknown host key");
    auto* text = new QLabel(this);
    // Host and key type come from the connection, so they are shown as text and never as markup.
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setText(QString("The host %1, port %2, is not known yet.\n\n"
                          "Key type: %3\nFingerprint: %4\n\n"
                          "Compare the fingerprint with the one the host's administrator "
                          "gives before you accept it.")
                      .arg(QString::fromStdString(q.Host))
                      .arg(q.Port)
                      .arg(QString::fromStdString(q.KeyType))
                      .arg(QString::fromStdString(q.FingerprintSHA256)));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(ButtonRow({AcceptOnceButton, RememberButton, RefuseButton}));
    // Enter refuses unless the user picks an accept button.
    RefuseButton->setDefault(true);
    connect(AcceptOnceButton, &QPushButton::clicked, this, [this] { done(AnswerAcceptOnce); });
    connect(RememberButton, &QPushButton::clicked, this, [this] { done(AnswerRemember); });
    connect(RefuseButton, &QPushButton::clicked, this, &QDialog::reject);
}

THostKeyAnswer AskHostKey(QWidget* parent, const THostKeyQuestion& question) {
    THostKeyDialog dialog(question, parent);
    // Anything but the two accept codes, Rejected, a closed window or a test handler's Accepted
    // included, is a refusal.
    switch (TPrompts::Exec(dialog)) {
    case AnswerAcceptOnce:
        return THostKeyAnswer::AcceptOnce;
    case AnswerRemember:
        return THostKeyAnswer::AcceptAndRemember;
    default:
        return THostKeyAnswer::Refuse;
    }
}

QStringList StoredHostKeyFingerprints(const QStringList& files, const QString& host, int port) {
    // Entries for a non-standard port use the bracketed form, so host srv on port 2222 must appear
    // as [srv]:2222.
    const QString bracketed = QString("[%1]:%2").arg(host).arg(port);
    QStringList found;
    for (const QString& name : files) {
        QFile file(name);
        // Missing or unreadable files are skipped without an error.
        if (!file.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& raw : file.readAll().split('\n')) {
            // simplified() collapses runs of whitespace, so splitting on one space yields the host
            // list, key type and base64 key as the first three fields.
            const QList<QByteArray> fields = raw.simplified().split(' ');
            // Blank or short lines, comment lines and marker lines starting with @ are skipped.
            if (fields.size() < 3 || fields[0].startsWith('#') || fields[0].startsWith('@'))
                continue;
            bool matches = false;
            // The host field may list several comma-separated names; a bare name without brackets
            // matches only for port 22.
            for (const QByteArray& h : fields[0].split(','))
                matches |= h == bracketed.toUtf8() || (port == 22 && h == host.toUtf8());
            if (!matches) continue;
            const QByteArray blob = QByteArray::fromBase64(fields[2]);
            QByteArray digest =
                QCryptographicHash::hash(blob, QCryptographicHash::Sha256).toBase64();
            // The trailing = padding of the base64 digest is dropped, as OpenSSH prints
            // fingerprints.
            while (digest.endsWith('='))
                digest.chop(1);
            found << QString::fromLatin1(fields[1] + " SHA256:" + digest);
        }
    }
    return found;
}

} // namespace korvane
