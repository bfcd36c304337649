// The pellinor program as a process: its help, its quiet end without
// arguments, secrets that travel on standard input, never visible in /proc to
// other users, and its local copy kept away from the folder it starts in.
#include "config/AtomicFile.h"
#include "pellinor/EditorArguments.h"
#include "tests/peers/PeerProcess.h"
#include "tests/peers/SshdPeer.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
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

// Every entry below folder with its contents, rights and owner.
std::vector<std::string> Snapshot(const std::string& folder) {
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        std::string text;
        if (entry.is_regular_file() && !ReadWholeFile(entry.path(), text)) text = "?";
        entries.push_back(entry.path().string() + " " + std::to_string(st.st_mode) + " " +
                          std::to_string(st.st_uid) + " " + text);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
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
    // before runs on the folders before the program starts.
    explicit TRunningEditor(const std::function<void(TRunningEditor&)>& before = {}) {
        ::chmod(Runtime.Path().c_str(), 0700); // as the system makes it
        if (before) before(*this);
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
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(Runtime.Path()));
        env.insert("XDG_CACHE_HOME", QString::fromStdString(Config.File("cache")));
        Editor.setProcessEnvironment(env);
        // As Korvane starts it: options, "--", then the nine values with the secret ones empty.
        Editor.start(Program(),
                     {"--secrets-stdin", "--config-dir", QString::fromStdString(Config.Path()),
                      "--", "0", "127.0.0.1", QString::fromStdString(Remote.Path() + "/"),
                      "secret.txt", QString::fromStdString(Sshd.User().Name),
                      QString::number(Sshd.Port()), "", "nobody", ""});
        EXPECT_TRUE(Editor.waitForStarted(kHangGuardMs));
        const std::string records = SecretRecord(Sshd.User().Password) + SecretRecord("");
        Editor.write(records.data(), static_cast<qint64>(records.size()));

        for (char c : Remote.Path() + "/secret.txt")
            LocalName += (c == '/') ? std::string("%%") : std::string(1, c);
    }
    ~TRunningEditor() {
        if (Editor.state() == QProcess::NotRunning) return;
        Editor.kill();
        Editor.waitForFinished(kHangGuardMs);
    }
    // The editor's folders in the runtime place.
    std::vector<std::string> PrivateFolders() const {
        std::vector<std::string> found;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(Runtime.File("korvane"), ec))
            found.push_back(entry.path());
        return found;
    }
    // Waits for the local copy; CopyName is its path then.
    bool Downloaded() {
        std::string text;
        return QTest::qWaitFor(
            [&] {
                const std::vector<std::string> folders = PrivateFolders();
                if (folders.size() != 1) return false;
                CopyName = folders[0] + "/" + LocalName;
                return ReadWholeFile(CopyName, text) && text == "remote text\n";
            },
            kHangGuardMs);
    }

    testpeers::TSshdPeer Sshd;
    testpeers::TPeerFolder Cwd, Config, Remote, Runtime;
    QProcess Editor;
    std::string LocalName; // the local copy's name
    std::string CopyName;  // and its path, once downloaded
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
    TRunningEditor run([](TRunningEditor& r) {
        WriteFileAtomically(r.Config.File("pellinor.ini.tmp-Ab12Cd"), "[Font]\n");
        WriteFileAtomically(r.Config.File("known_hosts.tmp-Zz9yX8"), "");
        WriteFileAtomically(r.Config.File("settings.ini.tmp-Ab12Cd"), "Korvane's");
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
        // Its folder went with it; nothing was edited: no recovery copy either.
        EXPECT_EQ(run.PrivateFolders(), std::vector<std::string>{}) << "signal " << signal;
        EXPECT_FALSE(fs::exists(
            run.Config.File("cache/korvane/pellinor-recovered/" + run.LocalName + ".recovered")));
    }
}

// Started in a folder whose temp/ another user owns or anyone may write to (a shared
// folder): that temp/ is never used, the copy is in a folder of the editor's own, and
// nothing stays behind, in the start folder or the runtime place.
TEST(PellinorProcess, AForeignTempFolderWhereItStartsIsNeverUsed) {
    App();
    struct Case {
        const char* Name;
        mode_t Mode;
        bool Foreign; // owned by nobody: root only
    };
    const Case cases[] = {
        {"world-writable", 01777, false},
        {"another user's", 0777, true},
        {"none", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Foreign && ::geteuid() != 0) continue;
        TRunningEditor run([&](TRunningEditor& r) {
            if (c.Mode == 0) return;
            const std::string temp = r.Cwd.File("temp");
            fs::create_directory(temp);
            ::chmod(temp.c_str(), c.Mode);
            // What another user left there, named as the copy would be.
            std::string name;
            for (char ch : r.Remote.Path() + "/secret.txt")
                name += (ch == '/') ? std::string("%%") : std::string(1, ch);
            WriteFileAtomically(temp + "/" + name, "planted\n", 0666);
            if (c.Foreign)
                for (const std::string& path : {temp + "/" + name, temp})
                    EXPECT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        });
        const std::vector<std::string> cwd = Snapshot(run.Cwd.Path());
        ASSERT_TRUE(run.Downloaded())
            << QString::fromLocal8Bit(run.Editor.readAllStandardError()).toStdString();
        const std::string folder = fs::path(run.CopyName).parent_path();
        EXPECT_EQ(folder.rfind(run.Runtime.File("korvane/pellinor-"), 0), 0u) << folder;
        EXPECT_EQ(test::ModeOf(folder), 0700u);
        EXPECT_EQ(test::ModeOf(run.CopyName), 0600u);
        EXPECT_EQ(Snapshot(run.Cwd.Path()), cwd);

        ASSERT_EQ(::kill(static_cast<pid_t>(run.Editor.processId()), SIGTERM), 0);
        ASSERT_TRUE(run.Editor.waitForFinished(kHangGuardMs));
        EXPECT_EQ(run.PrivateFolders(), std::vector<std::string>{});
        EXPECT_EQ(Snapshot(run.Cwd.Path()), cwd); // temp/ as it was; none made where none was
    }
}

} // namespace
} // namespace korvane
