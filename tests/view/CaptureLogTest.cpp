// The capture log: the transcript of each received chunk appended unchanged, existing
// files appended to, write errors reported without ending the capture.
#include "session/CaptureLog.h"

#include "ViewFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as "<missing>", so it never compares equal to an empty
    // log.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class CaptureLogTest : public QObject {
    Q_OBJECT

private slots:
    void capturedBytes_data() {
        QTest::addColumn<QByteArray>("existing"); // file content before; null for no file
        QTest::addColumn<QByteArrayList>("chunks");
        QTest::addColumn<QByteArray>("logged");
        QTest::newRow("tab and line end")
            << QByteArray() << QByteArrayList{"a\tb\r\n"} << QByteArray("a\tb\r\n");
        // Escape sequences and BEL are left out, and the text around them is kept.
        QTest::newRow("escape sequences left out")
            << QByteArray() << QByteArrayList{"\x1b[1mbold\x1b[0m \x07x\x1b[2J"}
            << QByteArray("bold x");
        // The fixture is 10 columns wide, so the eleventh character wraps and the transcript
        // records CR LF at that point.
        QTest::newRow("automatic wrap adds CR LF")
            << QByteArray() << QByteArrayList{"0123456789X"} << QByteArray("0123456789\r\nX");
        QTest::newRow("chunks joined without anything between")
            << QByteArray() << QByteArrayList{"ab", "c\r", "\nd"} << QByteArray("abc\r\nd");
        QTest::newRow("existing file appended to")
            << QByteArray("old\r\n") << QByteArrayList{"new"} << QByteArray("old\r\nnew");
    }

    void capturedBytes() {
        QFETCH(QByteArray, existing);
        QFETCH(QByteArrayList, chunks);
        QFETCH(QByteArray, logged);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("session.log"));
        // A null array means no file is created beforehand; a non-null one is written first so the
        // log has to append to it.
        if (!existing.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(existing);
        }
        TViewFixture f(10, 4);
        for (const QByteArray& chunk : chunks) {
            f.Write(chunk.toStdString());
            std::string error;
            // LastTranscript holds only what the latest Write produced, so it is appended once per
            // chunk.
            QVERIFY(AppendCapture(path.toStdString(), f.LastTranscript, error));
            QVERIFY(error.empty());
        }
        QCOMPARE(ReadAll(path), logged);
    }

    void newLogIsPrivate() {
        QTemporaryDir dir;
        const std::string path = dir.filePath(QStringLiteral("new.log")).toStdString();
        std::string error;
        QVERIFY(AppendCapture(path, "x", error));
        struct stat info {};
        QCOMPARE(::stat(path.c_str(), &info), 0);
        // Only the owner's read and write bits are expected on a newly created log.
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
    }

    void writeErrorIsReported_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("folder missing") << QStringLiteral("gone/session.log");
        // "folder" is made a directory below, so opening that path as a file fails.
        QTest::newRow("a folder") << QStringLiteral("folder");
    }

    void writeErrorIsReported() {
        QFETCH(QString, name);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        const std::string path = dir.filePath(name).toStdString();
        std::string error;
        QVERIFY(!AppendCapture(path, "lost", error));
        // The error must begin with the path and carry more than two characters after it, such as
        // a separator and a reason.
        QVERIFY2(error.find(path) == 0 && error.size() > path.size() + 2, error.c_str());
        // The next chunk tries again and succeeds once the place is writable.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("gone")));
        QVERIFY(QDir(dir.path()).rmdir(QStringLiteral("folder")));
        error.clear();
        QVERIFY(AppendCapture(path, "next", error));
        // Only "next" is there, because the failed "lost" was never written.
        QCOMPARE(ReadAll(QString::fromStdString(path)), QByteArray("next"));
    }
};

QTEST_MAIN(CaptureLogTest)
#include "CaptureLogTest.moc"

using namespace korvane;
