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
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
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

// The program started as Korvane starts it, on secret.txt of a folder on the test sshd.
class TRunningEditor {
public:
    // before runs on the config folder before the program starts.
    explicit TRunningEditor(const std::function<void(const std::string&)>& before = {}) {
        if (before) before(Config.Path());
        const passwd* pw = ::getpwnam(Sshd.User().Name.c_str());
        EXPECT_NE(pw, nullptr);
        if (pw) {
            EXPECT_EQ(::chown(Remote.Path().c_str(), pw->pw_uid, pw->pw_gid), 0);
        }
        ::chmod(Remote.Path().c_str(), 0755);
        WriteFileAtomically(Remote.File("secret.txt"), "remote text\n", 0644);

        // The server is known already, so no question stops the start.
        std::string known;
        for (const char* type : {"ssh-ed25519", "ecdsa-sha2-nistp256", "ssh-rsa"}) {
            const std::string key = Sshd.HostPublicKey(type);
            if (!key.empty())
                known += "[127.0.0.1]:" + std::to_string(Sshd.Port()) + " " + key + "\n";
        }
        WriteFileAtomically(Config.File("known_hosts"), known);

        Editor.setWorkingDirectory(QString::fromStdString(Cwd.Path()));
        // As Korvane starts it: options, "--", then the nine values with the secret ones empty.
        Editor.start(Program(),
                     {"--secrets-stdin", "--config-dir", QString::fromStdString(Config.Path()),
                      "--", "0", "127.0.0.1", QString::fromStdString(Remote.Path() + "/"),
                      "secret.txt", QString::fromStdString(Sshd.User().Name),
                      QString::number(Sshd.Port()), "", "nobody", ""});
        EXPECT_TRUE(Editor.waitForStarted(kHangGuardMs));
        const std::string records = SecretRecord(Sshd.User().Password) + SecretRecord("");
        Editor.write(records.data(), static_cast<qint64>(records.size()));

        CopyName = Cwd.Path() + "/temp/";
        for (char c : Remote.Path() + "/secret.txt")
            CopyName += (c == '/') ? std::string("%%") : std::string(1, c);
    }
    ~TRunningEditor() {
        if (Editor.state() == QProcess::NotRunning) return;
        Editor.kill();
        Editor.waitForFinished(kHangGuardMs);
    }
    bool Downloaded() {
        std::string text;
        return QTest::qWaitFor(
            [&] { return ReadWholeFile(CopyName, text) && text == "remote text\n"; }, kHangGuardMs);
    }

    testpeers::TSshdPeer Sshd;
    testpeers::TPeerFolder Cwd, Config, Remote;
    QProcess Editor;
    std::string CopyName; // the local copy
};

TEST(PellinorProcess, SecretsComeThroughStandardInputOnly) {
    App();
    TRunningEditor run;
    EXPECT_TRUE(run.Downloaded())
        << QString::fromLocal8Bit(run.Editor.readAllStandardError()).toStdString();
    EXPECT_EQ(run.Editor.state(), QProcess::Running);

    const std::string password = run.Sshd.User().Password;
    const std::string cmdline = ProcFile(run.Editor.processId(), "cmdline");
    const std::string environ = ProcFile(run.Editor.processId(), "environ");
    EXPECT_NE(cmdline.find("secret.txt"), std::string::npos); // the file was read
    EXPECT_EQ(cmdline.find(password), std::string::npos);
    EXPECT_EQ(environ.find(password), std::string::npos);
}

// A save killed half-way left its temporary: the next start removes its own only.
TEST(PellinorProcess, StartRemovesItsOwnStaleTemporaries) {
    App();
    TRunningEditor run([](const std::string& config) {
        WriteFileAtomically(config + "/pellinor.ini.tmp-Ab12Cd", "[Font]\n");
        WriteFileAtomically(config + "/known_hosts.tmp-Zz9yX8", "");
        WriteFileAtomically(config + "/settings.ini.tmp-Ab12Cd", "Korvane's");
    });
    ASSERT_TRUE(run.Downloaded());
    EXPECT_FALSE(fs::exists(run.Config.File("pellinor.ini.tmp-Ab12Cd")));
    EXPECT_FALSE(fs::exists(run.Config.File("known_hosts.tmp-Zz9yX8")));
    EXPECT_TRUE(fs::exists(run.Config.File("settings.ini.tmp-Ab12Cd")));
}

// kill PID or the end of the desktop session: the program closes as its window would.
TEST(PellinorProcess, TerminationSignalsCloseAsTheWindowWould) {
    App();
    for (int signal : {SIGTERM, SIGHUP}) {
        TRunningEditor run;
        ASSERT_TRUE(run.Downloaded()) << "signal " << signal;
        ASSERT_FALSE(fs::exists(run.Config.File("pellinor.ini")));
        ASSERT_EQ(::kill(static_cast<pid_t>(run.Editor.processId()), signal), 0);
        ASSERT_TRUE(run.Editor.waitForFinished(kHangGuardMs));
        EXPECT_EQ(run.Editor.exitStatus(), QProcess::NormalExit) << "signal " << signal;
        EXPECT_EQ(run.Editor.exitCode(), 0);
        EXPECT_FALSE(fs::exists(run.CopyName)) << "signal " << signal;
        std::string settings;
        EXPECT_TRUE(ReadWholeFile(run.Config.File("pellinor.ini"), settings));
        EXPECT_NE(settings.find("AppWidth="), std::string::npos);
        // Nothing was edited: no recovery copy either.
        EXPECT_EQ(std::distance(fs::directory_iterator(run.Cwd.Path() + "/temp"),
                                fs::directory_iterator()),
                  0);
    }
}

} // namespace
} // namespace korvane
