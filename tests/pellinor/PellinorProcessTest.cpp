// The pellinor program as a process: its help, its quiet end without
// arguments, and secrets that travel on standard input, never visible in
// /proc to other users.
#include "config/AtomicFile.h"
#include "pellinor/EditorArguments.h"
#include "tests/peers/PeerProcess.h"
#include "tests/peers/SshdPeer.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace korvane {
namespace {

namespace fs = std::filesystem;
constexpr int kHangGuardMs = 120000;

QCoreApplication& App() {
    // The peers read KORVANE_SOURCE_DIR; the build's own folders stand in when it is unset.
    ::setenv("KORVANE_SOURCE_DIR", KORVANE_BUILT_SOURCE_DIR, 0);
    ::setenv("KORVANE_BINARY_DIR", KORVANE_BUILT_BINARY_DIR, 0);
    static int argc = 1;
    static char name[] = "pellinor-process-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

QString Program() {
    return QString::fromLocal8Bit(qgetenv("KORVANE_BINARY_DIR")) + "/apps/pellinor";
}

std::string ProcFile(qint64 pid, const char* name) {
    std::string text;
    if (!ReadWholeFile("/proc/" + std::to_string(pid) + "/" + name, text)) return {};
    return text;
}

TEST(PellinorProcess, HelpAndTooFewArguments) {
    App();
    QProcess help;
    help.start(Program(), {"--help"});
    ASSERT_TRUE(help.waitForFinished(kHangGuardMs));
    EXPECT_EQ(help.exitCode(), 0);
    const QString usage = QString::fromLocal8Bit(help.readAllStandardOutput());
    EXPECT_TRUE(usage.contains("--secrets-stdin"));
    EXPECT_TRUE(usage.contains("LENGTH:BYTES,"));

    for (const QStringList& args : {QStringList{}, QStringList{"0"}}) {
        QProcess p;
        p.start(Program(), args);
        ASSERT_TRUE(p.waitForFinished(kHangGuardMs)); // ends at once, no window stays
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
    }

    QProcess bad;
    bad.start(Program(), {"--secrets-stdin", "0", "h", "/", "f", "u", "22", "", "u", ""});
    ASSERT_TRUE(bad.waitForStarted(kHangGuardMs));
    bad.write("5:abc,");
    bad.closeWriteChannel();
    ASSERT_TRUE(bad.waitForFinished(kHangGuardMs));
    EXPECT_EQ(bad.exitCode(), 2);
    EXPECT_TRUE(bad.readAllStandardError().contains("LENGTH:BYTES,"));
}

TEST(PellinorProcess, SecretsComeThroughStandardInputOnly) {
    App();
    testpeers::TSshdPeer sshd;
    testpeers::TPeerFolder cwd, config, remote;
    const passwd* pw = ::getpwnam(sshd.User().Name.c_str());
    ASSERT_NE(pw, nullptr);
    ASSERT_EQ(::chown(remote.Path().c_str(), pw->pw_uid, pw->pw_gid), 0);
    ::chmod(remote.Path().c_str(), 0755);
    WriteFileAtomically(remote.File("secret.txt"), "remote text\n", 0644);

    // The server is known already, so no question stops the start.
    std::string known;
    for (const char* type : {"ssh-ed25519", "ecdsa-sha2-nistp256", "ssh-rsa"}) {
        const std::string key = sshd.HostPublicKey(type);
        if (!key.empty()) known += "[127.0.0.1]:" + std::to_string(sshd.Port()) + " " + key + "\n";
    }
    WriteFileAtomically(config.File("known_hosts"), known);

    QProcess editor;
    editor.setWorkingDirectory(QString::fromStdString(cwd.Path()));
    // As Korvane starts it: options, "--", then the nine values with the secret ones empty.
    editor.start(Program(),
                 {"--secrets-stdin", "--config-dir", QString::fromStdString(config.Path()), "--",
                  "0", "127.0.0.1", QString::fromStdString(remote.Path() + "/"), "secret.txt",
                  QString::fromStdString(sshd.User().Name), QString::number(sshd.Port()), "",
                  "nobody", ""});
    ASSERT_TRUE(editor.waitForStarted(kHangGuardMs));
    const std::string password = sshd.User().Password;
    const std::string records = SecretRecord(password) + SecretRecord("");
    editor.write(records.data(), static_cast<qint64>(records.size()));

    std::string copyName = cwd.Path() + "/temp/";
    for (char c : remote.Path() + "/secret.txt")
        copyName += (c == '/') ? std::string("%%") : std::string(1, c);
    std::string text;
    const bool downloaded = QTest::qWaitFor(
        [&] { return ReadWholeFile(copyName, text) && text == "remote text\n"; }, kHangGuardMs);
    EXPECT_TRUE(downloaded) << QString::fromLocal8Bit(editor.readAllStandardError()).toStdString();
    EXPECT_EQ(editor.state(), QProcess::Running);

    const std::string cmdline = ProcFile(editor.processId(), "cmdline");
    const std::string environ = ProcFile(editor.processId(), "environ");
    EXPECT_NE(cmdline.find("secret.txt"), std::string::npos); // the file was read
    EXPECT_EQ(cmdline.find(password), std::string::npos);
    EXPECT_EQ(environ.find(password), std::string::npos);

    editor.terminate();
    if (!editor.waitForFinished(kHangGuardMs)) editor.kill();
    editor.waitForFinished(kHangGuardMs);
}

} // namespace
} // namespace korvane
