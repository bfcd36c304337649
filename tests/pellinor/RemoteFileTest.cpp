// The remote file cycle end to end against the real test sshd: download,
// edit, save, the fallback login, key login, progress, drops and reconnects,
// closing, local copies and a file changed behind the editor's back.
#include "pellinor/RemoteFile.h"

#include "EditorTestSupport.h"
#include "config/AtomicFile.h"
#include "engine/KeyHolder.h"
#include "pellinor/EditorWindow.h"
#include "pellinor/PellinorMain.h"
#include "tests/peers/OathUser.h"
#include "tests/peers/PeerProcess.h"
#include "tests/peers/SshdPeer.h"
#include "tests/support/TempFolder.h"
#include "ui/ServerQuestions.h"

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <Qsci/qsciscintilla.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane {
namespace {

using testing::App;
using testing::TScriptedPrompts;
namespace fs = std::filesystem;

// Waits are guards against a hang, not speed limits.
constexpr int kHangGuardMs = 120000;

// Runs Qt's event loop while it polls pred, so the editor's sockets, timers and signals keep
// working during the wait. It returns false once kHangGuardMs has passed without pred being true,
// which lets ASSERT_TRUE fail the test instead of letting it hang.
bool WaitFor(const std::function<bool()>& pred) {
    return QTest::qWaitFor(pred, kHangGuardMs);
}

// An unreadable or absent file yields "<missing>", not an empty string, so a failed comparison
// shows that the file was not there. An empty file still reads as "".
std::string ReadFile(const std::string& path) {
    std::string text;
    if (!ReadWholeFile(path, text)) return "<missing>";
    return text;
}

// One sshd for the whole program; every test gets its own remote and local folders.
testpeers::TSshdPeer& Sshd() {
    // Built on first use and never deleted, so the one server outlives every test and its
    // destructor does not run when the program exits.
    static testpeers::TSshdPeer* peer = new testpeers::TSshdPeer();
    return *peer;
}

// Ends the server's session processes while its listener stays up.
void DropServerSessions() {
    // The path of this server's own config file picks its processes out of all the processes on
    // the machine.
    const std::string config = Sshd().Folder() + "/sshd_config";
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        // Only the numeric entries of /proc are processes; entries such as "self" or "sys" are
        // skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string cmdline;
        // The arguments in cmdline are separated by NUL bytes, so reading up to '\x01' takes the
        // whole command line at once and find can match the config path in any argument.
        std::getline(std::ifstream(entry.path() / "cmdline"), cmdline, '\x01');
        if (cmdline.find(config) == std::string::npos) continue;
        // Only what Descendants returns for a matching pid gets SIGTERM; the matching process
        // itself is not signalled.
        for (pid_t child : testpeers::Descendants(std::stoi(name)))
            ::kill(child, SIGTERM);
    }
}

// Every test gets a new fixture, so each has its own remote, runtime and config folders, its own
// known_hosts and its own editors. Only the sshd is shared between tests.
class RemoteFile : public ::testing::Test {
protected:
    void SetUp() override {
        // A QApplication has to exist before SetUp or a test creates any form.
        App();
        // The machine's own ~/.ssh (config, keys, known hosts) stays out.
        ::setenv("HOME", ConfigFolder.Path().c_str(), 1);
        ::unsetenv("SSH_AUTH_SOCK");
        // Starts the shared server if no earlier test has done so, before its user is looked up.
        Sshd();
        // The remote folder must belong to the server's login user, so that the editor, logged in
        // as that user, can write there. chown needs the rights to change owners, and the
        // assertion fails without them.
        const passwd* pw = ::getpwnam(Sshd().User().Name.c_str());
        ASSERT_NE(pw, nullptr);
        Uid = pw->pw_uid;
        Gid = pw->pw_gid;
        ASSERT_EQ(::chown(Remote.c_str(), Uid, Gid), 0);
        ::chmod(Remote.c_str(), 0755);
    }
    // Every editor is destroyed here, while the temporary folders still exist; the folder members
    // are destroyed only after TearDown.
    void TearDown() override { Editors.clear(); }
    // Writes the file atomically with the given mode, then hands it to the server's user so that
    // uploads over SSH can replace it. Returns the full remote path.
    std::string PutRemote(const std::string& name, const std::string& content, mode_t mode = 0644) {
        const std::string path = Remote + "/" + name;
        WriteFileAtomically(path, content, mode);
        EXPECT_EQ(::chown(path.c_str(), Uid, Gid), 0);
        return path;
    }
    // The nine positional values in the order ParseEditorArguments reads them. Going by the tests:
    // login kind ("1" switches to a key file in slot 6), host, folder with a trailing slash, file
    // name, user, port, password, then a fallback user and password. Here the fallback is "nobody"
    // with an empty password.
    std::vector<std::string> PasswordArgs(const std::string& name) {
        return {"0",
                "127.0.0.1",
                Remote + "/",
                name,
                Sshd().User().Name,
                std::to_string(Sshd().Port()),
                Sshd().User().Password,
                "nobody",
                ""};
    }

    // One open editor. Prompts records and answers every message box and dialog. Form owns the
    // window. Cycle points to the remote file cycle and is not deleted through this struct.
    struct TEditor {
        TScriptedPrompts Prompts;
        std::unique_ptr<TForm1> Form;
        TRemoteFile* Cycle = nullptr;
        QString Text() const { return Form->SynEdit1->text(); }
        // Idle means no transfer is in progress and no save is under way. Tests use it to know
        // that a download or upload has finished.
        bool Idle() const {
            return Cycle->TransferState() == TRemoteFile::TTransferState::None && !Cycle->Saving();
        }
    };
    // The prompts are hooked to the form before the cycle is built, so every question asked during
    // Start is already scripted. jumpHosts and encoding overwrite whatever the parser set. Start
    // only begins the connection; callers must wait for its results.
    TEditor& Open(const std::vector<std::string>& args, const std::string& jumpHosts = {},
                  std::function<bool(QDialog&)> onDialog = {}, const std::string& encoding = {}) {
        auto e = std::make_unique<TEditor>();
        e->Form = std::make_unique<TForm1>(Config);
        e->Prompts.Answer(e->Form.get());
        e->Prompts.OnDialog = std::move(onDialog);
        auto parsed = ParseEditorArguments(args);
        // An empty Error means ParseEditorArguments accepted every value.
        EXPECT_EQ(parsed.Error, "");
        parsed.Values.JumpHosts = jumpHosts;
        parsed.Values.Encoding = encoding;
        e->Cycle = new TRemoteFile(*e->Form, parsed.Values, Places(), Config + "/known_hosts");
        e->Cycle->Start();
        Editors.push_back(std::move(e));
        // The reference stays valid after later Opens, because the vector holds unique_ptrs and
        // reallocating it moves only the pointers.
        return *Editors.back();
    }
    // Waits until the download has ended and the text has become editable. An editor that stays
    // read-only, after an error or a refused key, makes this time out and prints every prompt that
    // was asked.
    TEditor& OpenLoaded(const std::string& name, const std::string& encoding = {}) {
        TEditor& e = Open(PasswordArgs(name), {}, {}, encoding);
        EXPECT_TRUE(WaitFor([&] { return e.Idle() && !e.Form->SynEdit1->isReadOnly(); }))
            << ::testing::PrintToString(e.Prompts.Asked);
        return e;
    }
    static void Edit(TEditor& e, const QString& typed) {
        e.Form->SynEdit1->setCursorPosition(0, 0);
        QTest::keyClicks(e.Form->SynEdit1, typed);
    }
    // Returns true once nothing is in progress and Save is disabled again, which together mean the
    // upload finished and the text counts as saved. A failed save leaves Save enabled, so this
    // times out and returns false.
    static bool Save(TEditor& e) {
        e.Form->actSave->trigger();
        return WaitFor([&] { return e.Idle() && !e.Form->actSave->isEnabled(); });
    }

    // The runtime place for private folders; recovery copies go to the cache.
    TLocalPlaces Places() const { return {Runtime, Config + "/cache"}; }

    // Each folder is created for this test only, under the given prefix.
    test::TTempFolder RemoteFolder{"editor-remote"}, RuntimeFolder{"editor-runtime"},
        ConfigFolder{"editor-config"};
    // These members are declared after the folders, so they are initialized after them.
    const std::string &Remote = RemoteFolder.Path(), &Runtime = RuntimeFolder.Path(),
                      &Config = ConfigFolder.Path();
    // Filled by SetUp with the server user's ids. PutRemote and the remote folder use them.
    uid_t Uid = 0;
    gid_t Gid = 0;
    // Owns every editor a test opens; TearDown clears it.
    std::vector<std::unique_ptr<TEditor>> Editors;
};

// The whole cycle on one file: download, window title and status, local copy, save through Ctrl+S,
// rights, and closing.
TEST_F(RemoteFile, DownloadEditAndSave) {
    // Mode 0640 is set here so the test can check later that the upload keeps it.
    const std::string path = PutRemote("notes.txt", "first\nsecond", 0640);
    TEditor& e = OpenLoaded("notes.txt");
    EXPECT_EQ(e.Text(), QString("first\nsecond"));
    EXPECT_EQ(e.Form->windowTitle(),
              QString::fromStdString("Pellinor - '" + path + "'  (Logged in as '" +
                                     Sshd().User().Name + "')"));
    EXPECT_EQ(e.Form->StatusText(0), QString("Connected to 127.0.0.1"));
    EXPECT_EQ(e.Form->StatusText(1), QString("File Transfer Progress: Completed!"));
    EXPECT_FALSE(e.Form->actSave->isEnabled());
    // known_hosts is new for each test, so the host key question comes exactly once.
    EXPECT_EQ(e.Prompts.Count("hostkey"), 1u); // a new server is asked about

    // The copy lives in a folder of its own, made for this editor only.
    const std::string dir = e.Cycle->LocalDir();
    // rfind(prefix, 0) == 0 is a prefix test: the folder must lie below the runtime place and
    // carry the "pellinor-" prefix.
    EXPECT_EQ(dir.rfind(Runtime + "/korvane/pellinor-", 0), 0u) << dir;
    // LocalDir already ends with a separator, since the name is appended to it directly.
    const std::string copy = dir + e.Cycle->LocalFileName();
    EXPECT_EQ(e.Cycle->LocalCopyPath(), copy);
    // Each '/' of the remote path becomes "%%". For example "/r/notes.txt" gives "%%r%%notes.txt",
    // a single file name with no folders.
    std::string expectedName;
    for (char c : path)
        expectedName += (c == '/') ? std::string("%%") : std::string(1, c);
    EXPECT_EQ(e.Cycle->LocalFileName(), expectedName);
    struct stat st {};
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // lstat is used so that a symlink to some other folder would not pass. Masking with 07777 also
    // covers the setuid, setgid and sticky bits, so only exactly 0700 passes.
    ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    Edit(e, "x");
    EXPECT_TRUE(e.Form->actSave->isEnabled());
    EXPECT_EQ(e.Form->windowTitle(),
              QString::fromStdString("*Pellinor - '" + path + "'  (Logged in as '" +
                                     Sshd().User().Name + "')"));
    // A key shortcut only reaches an active window, so the form is shown and activated before
    // Ctrl+S is sent. This tests the shortcut, not just the action.
    e.Form->show();
    e.Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(e.Form.get()));
    QTest::keyClick(e.Form->SynEdit1, Qt::Key_S, Qt::ControlModifier);
    // The server file is checked first; the idle wait after it makes sure the cycle has also
    // finished before the state is checked.
    ASSERT_TRUE(WaitFor([&] { return ReadFile(path) == "xfirst\nsecond"; })) << ReadFile(path);
    ASSERT_TRUE(WaitFor([&] { return e.Idle(); }));
    EXPECT_FALSE(e.Form->actSave->isEnabled());
    EXPECT_FALSE(e.Form->windowTitle().startsWith("*"));
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u); // the remote file keeps its rights

    // Closing without further edits asks nothing and removes the copy with its folder.
    EXPECT_TRUE(e.Form->close());
    EXPECT_EQ(e.Prompts.Count("question:Save changes to file?"), 0u);
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_FALSE(fs::exists(dir));
    // The runtime place's korvane folder stays, but empty.
    EXPECT_TRUE(fs::is_empty(Runtime + "/korvane"));
    // The editor's own settings are written when it closes.
    EXPECT_TRUE(fs::exists(Config + "/pellinor.ini"));
}

// Each file is read in its own encoding and saved in it: unedited (an edit undone) the
// remote bytes stay exactly as they were, edited a BOM stays.
TEST_F(RemoteFile, SavesInTheEncodingTheFileCameIn) {
    // Each case gives the name, the bytes on the server, the encoding passed to Open, the text
    // shown, and the bytes after "y" is typed. In this table valid UTF-8 is shown as UTF-8 even
    // when KOI8-R is passed, Latin-1 bytes with no encoding given show as "café", and the editor
    // shows LF where the file has CR LF.
    const struct {
        std::string Name, Bytes, Encoding, Shown, Edited;
    } cases[] = {
        {"bom.txt",
         "\xEF\xBB\xBF"
         "caf\xC3\xA9\n",
         "", "café\n",
         "\xEF\xBB\xBF"
         "ycaf\xC3\xA9\n"},
        {"utf8.txt", "日本\r\nx", "KOI8-R", "日本\nx", "y日本\r\nx"},
        {"l\xE4tin1.txt", "caf\xE9\n", "", "café\n", "ycaf\xE9\n"},
        {"koi8.txt", "\xF0\xD2\xC9\n", "KOI8-R", "При\n", "y\xF0\xD2\xC9\n"},
    };
    // Each case opens a new editor on a new file. All of them stay in Editors until TearDown.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = PutRemote(c.Name, c.Bytes);
        TEditor& e = OpenLoaded(c.Name, c.Encoding);
        EXPECT_EQ(e.Text(), QString::fromStdString(c.Shown));
        // Typing then undoing brings the text back to what was loaded. Whether or not a save
        // actually runs then, the server must hold exactly the original bytes.
        Edit(e, "x");
        e.Form->SynEdit1->undo();
        ASSERT_TRUE(Save(e));
        EXPECT_EQ(ReadFile(path), c.Bytes);
        Edit(e, "y");
        ASSERT_TRUE(Save(e));
        EXPECT_EQ(ReadFile(path), c.Edited);
    }
}

// Every file keeps its own line ends, and whether its last line has one: unedited (an
// edit undone) the bytes come back as they were, edited too, except that a mixed file
// takes its most common line end. The status bar shows them; another choice is saved.
TEST_F(RemoteFile, LineEndsAreKeptByteForByte) {
    // Caption is the status bar text for the line ends that were found. For the mixed file CR LF
    // appears twice and LF once, so CR LF is taken for every line when the file is edited. An
    // empty file shows LF and gets no line end added.
    const struct {
        std::string Name, Bytes, Caption, Edited; // Edited: after typing "y" at the start
    } cases[] = {
        {"script.sh", "#!/bin/bash\necho ok\n", "LF", "y#!/bin/bash\necho ok\n"},
        {"dos.bat", "@echo off\r\ndir\r\n", "CR LF", "y@echo off\r\ndir\r\n"},
        {"mac.txt", "old\rmac\r", "CR", "yold\rmac\r"},
        {"mixed.txt", "a\r\nb\nc\r\n", "CR LF", "ya\r\nb\r\nc\r\n"},
        {"no-final.txt", "last\nline", "LF", "ylast\nline"},
        {"no-final-dos.txt", "last\r\nline", "CR LF", "ylast\r\nline"},
        {"one-line.txt", "alone", "LF", "yalone"},
        {"empty.txt", "", "LF", "y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = PutRemote(c.Name, c.Bytes);
        TEditor& e = OpenLoaded(c.Name);
        // StatusLineEnds shows the line ends detected when the file was loaded.
        EXPECT_EQ(e.Form->StatusLineEnds->text(), QString::fromStdString(c.Caption));
        Edit(e, "x");
        e.Form->SynEdit1->undo();
        ASSERT_TRUE(Save(e));
        EXPECT_EQ(ReadFile(path), c.Bytes);
        Edit(e, "y");
        ASSERT_TRUE(Save(e));
        EXPECT_EQ(ReadFile(path), c.Edited);
    }

    // The script switched to CR LF: saved so, though the text is unedited.
    const std::string path = PutRemote("switch.sh", "#!/bin/sh\ntrue\n");
    TEditor& e = OpenLoaded("switch.sh");
    // Choosing CR LF alone marks the text as modified, as the "*" in the title shows, so saving
    // writes every line end anew.
    e.Form->actLineEndCrLf->trigger();
    EXPECT_TRUE(e.Form->windowTitle().startsWith("*Pellinor - '"));
    EXPECT_EQ(e.Form->StatusLineEnds->text(), QString("CR LF"));
    ASSERT_TRUE(Save(e));
    EXPECT_EQ(ReadFile(path), "#!/bin/sh\r\ntrue\r\n");
    EXPECT_TRUE(e.Form->windowTitle().startsWith("Pellinor - '"));
}

// The upload takes only the copy this save wrote: one put in its place meanwhile is
// refused, the server file stays, and the text counts as unsaved.
TEST_F(RemoteFile, ACopyReplacedBeforeTheUploadIsNotUploaded) {
    // The copy is replaced after the save has written it and before the upload reads it.
    const std::string path = PutRemote("swap.txt", "server\n");
    TEditor& e = OpenLoaded("swap.txt");
    Edit(e, "mine ");
    // No wait follows, so the replacement can land while the save waits on the server.
    e.Form->actSave->trigger(); // written; the upload waits for the server's answer
    const std::string copy = e.Cycle->LocalCopyPath();
    // The atomic write puts a new file in the copy's place with the same name, content that
    // differs, and mode 0600.
    WriteFileAtomically(copy, "planted\n", 0600);
    ASSERT_TRUE(WaitFor([&] { return !e.Cycle->Saving(); }));
    // Exactly one error box with this text is expected, the server file is unchanged, and Save
    // stays enabled.
    EXPECT_EQ(e.Prompts.Count("error:The local copy " + copy +
                              " was changed before the upload. Nothing was uploaded."),
              1u)
        << ::testing::PrintToString(e.Prompts.Asked);
    EXPECT_EQ(ReadFile(path), "server\n");
    EXPECT_TRUE(e.Form->actSave->isEnabled());
    // The second save writes a fresh copy of the editor's text, and that copy is uploaded.
    ASSERT_TRUE(Save(e)); // a save again writes and uploads its own copy
    EXPECT_EQ(ReadFile(path), "mine server\n");
}

// Slot 4 and slot 6 give a user and password that fail. Slots 7 and 8 give the real ones, so the
// file can come only through the fallback login.
TEST_F(RemoteFile, FallbackLoginAfterAFailedFirstOne) {
    PutRemote("f.txt", "text\n");
    auto args = PasswordArgs("f.txt");
    args[4] = "nosuchuser";
    args[6] = "wrong";
    args[7] = Sshd().User().Name;
    args[8] = Sshd().User().Password;
    TEditor& e = Open(args);
    ASSERT_TRUE(WaitFor([&] { return e.Text() == "text\n"; }))
        << ::testing::PrintToString(e.Prompts.Asked);
    EXPECT_TRUE(e.Form->windowTitle().endsWith("(Logged in as '" +
                                               QString::fromStdString(Sshd().User().Name) + "')"));
    // No prompt may start with "error:", because the failed first login must not show a box.
    for (const auto& a : e.Prompts.Asked)
        EXPECT_NE(a.rfind("error:", 0), 0u) << a; // the retry is silent

    // Both logins wrong: one error box, the editor stays empty and read-only.
    args[8] = "still wrong";
    // A second editor uses the same arguments with the fallback password also wrong.
    TEditor& bad = Open(args);
    ASSERT_TRUE(WaitFor([&] {
        return !bad.Prompts.Asked.empty() && bad.Prompts.Asked.back().rfind("error:", 0) == 0;
    }));
    EXPECT_EQ(bad.Text(), QString());
    EXPECT_TRUE(bad.Form->SynEdit1->isReadOnly());
    // With no login, the title stays the bare program name.
    EXPECT_EQ(bad.Form->windowTitle(), QString("Pellinor"));
}

// The three editors share this test's known_hosts file and run in order. The third one relies on
// the key remembered by the second.
TEST_F(RemoteFile, HostKeyAnswers) {
    PutRemote("h.txt", "hosted\n");
    // Builds an editor like Open, without jump host or encoding, but sets the host key answer
    // before the prompts are hooked to the form.
    auto openWith = [&](THostKeyAnswer answer) -> TEditor& {
        auto e = std::make_unique<TEditor>();
        e->Prompts.HostKeyAnswer = answer;
        e->Form = std::make_unique<TForm1>(Config);
        e->Prompts.Answer(e->Form.get());
        e->Cycle = new TRemoteFile(*e->Form, ParseEditorArguments(PasswordArgs("h.txt")).Values,
                                   Places(), Config + "/known_hosts");
        e->Cycle->Start();
        Editors.push_back(std::move(e));
        return *Editors.back();
    };
    TEditor& refused = openWith(THostKeyAnswer::Refuse);
    ASSERT_TRUE(WaitFor([&] {
        return !refused.Prompts.Asked.empty() &&
               refused.Prompts.Asked.back().rfind("error:", 0) == 0;
    }));
    EXPECT_EQ(refused.Text(), QString());
    // A refused key leaves no known_hosts file behind.
    EXPECT_FALSE(fs::exists(Config + "/known_hosts"));

    TEditor& remembered = openWith(THostKeyAnswer::AcceptAndRemember);
    ASSERT_TRUE(WaitFor([&] { return remembered.Text() == "hosted\n"; }));
    // The remembered entry contains the server's port, which shows that the entry is for this
    // server.
    EXPECT_NE(ReadFile(Config + "/known_hosts").find(std::to_string(Sshd().Port())),
              std::string::npos);

    TEditor& known = openWith(THostKeyAnswer::Refuse);
    ASSERT_TRUE(WaitFor([&] { return known.Text() == "hosted\n"; }));
    // The scripted answer would be Refuse. It is never used, because the stored key matches, so
    // the file loads without a question.
    EXPECT_EQ(known.Prompts.Count("hostkey"), 0u); // remembered: not asked again
}

// The login succeeds but the file is absent. Only an error box follows, and nothing is editable or
// saveable.
TEST_F(RemoteFile, MissingRemoteFileLeavesTheEditorEmptyAndReadOnly) {
    TEditor& e = Open(PasswordArgs("absent.txt"));
    ASSERT_TRUE(WaitFor([&] {
        return !e.Prompts.Asked.empty() && e.Prompts.Asked.back().rfind("error:", 0) == 0;
    })) << ::testing::PrintToString(e.Prompts.Asked);
    EXPECT_TRUE(e.Form->StatusText(0).startsWith("Error: "));
    EXPECT_EQ(e.Text(), QString());
    EXPECT_TRUE(e.Form->SynEdit1->isReadOnly());
    EXPECT_FALSE(e.Form->actSave->isEnabled());
    EXPECT_TRUE(e.Form->close()); // nothing to save, nothing asked
    // No local copy is left behind after the close.
    EXPECT_FALSE(fs::exists(e.Cycle->LocalCopyPath()));
}

// The key is created and saved with a passphrase inside a block, so the holder is gone before the
// editor reads the file. Authorizing it on the shared sshd keeps the key for the rest of the
// program.
TEST_F(RemoteFile, KeyLoginWithPassphrase) {
    PutRemote("k.txt", "keyed\n");
    const std::string keyFile = Config + "/my key.pk";
    {
        TKeyHolder key;
        key.Generate(TKeyHolder::KeyEd25519);
        key.SaveKey(keyFile, "pass phrase");
        Sshd().AuthorizeKey(key.OpenSSHPublicKey());
    }
    auto args = PasswordArgs("k.txt");
    // "1" selects key login. Slot 6 then holds the key file path, which contains a space, and slot
    // 8 holds its passphrase.
    args[0] = "1";
    args[6] = keyFile;
    args[8] = "pass phrase";
    TEditor& e = Open(args);
    ASSERT_TRUE(WaitFor([&] { return e.Text() == "keyed\n"; }))
        << ::testing::PrintToString(e.Prompts.Asked);

    args[8] = "wrong phrase";
    TEditor& bad = Open(args);
    // This is checked right after Open, with no wait, so the wrong passphrase must already be
    // reported during Start. An empty status shows that no connection was reported.
    ASSERT_EQ(bad.Prompts.Count("beep"), 1u); // shown at once, nothing is sent
    EXPECT_EQ(bad.Prompts.Asked.back().rfind("error:", 0), 0u);
    EXPECT_EQ(bad.Form->StatusText(0), QString());
}

// A server that wants a one-time code after the key (pam_oath): the editor shows the
// server's question and logs in with the typed code, as Korvane does.
TEST_F(RemoteFile, KeyLoginThenTheServersCodeQuestion) {
    // A server of its own requires a public key and then keyboard-interactive answers from PAM.
    // The test user is set up for one-time codes on it.
    PutRemote("otp.txt", "two factors\n");
    testpeers::TOathUser oath(Sshd().User().Name);
    testpeers::TSshdPeer twoFactor({"ed25519"}, true,
                                   "AuthenticationMethods publickey,keyboard-interactive\n",
                                   oath.PamLine());
    const std::string keyFile = Config + "/otp key";
    {
        TKeyHolder key;
        key.Generate(TKeyHolder::KeyEd25519);
        // The key has no passphrase, so the only question left is the server's own.
        key.SaveKey(keyFile, "");
        twoFactor.AuthorizeKey(key.OpenSSHPublicKey());
    }
    auto args = PasswordArgs("otp.txt");
    args[0] = "1";
    args[5] = std::to_string(twoFactor.Port());
    args[6] = keyFile;
    std::vector<std::string> prompts;
    // The handler takes only a server questions dialog with exactly one answer field. It records
    // the prompt, fills in the current code and returns true; for any other dialog it returns
    // false.
    TEditor& e = Open(args, {}, [&](QDialog& dialog) {
        auto* questions = qobject_cast<TFormServerQuestions*>(&dialog);
        if (!questions || questions->editAnswers.size() != 1) return false;
        prompts.push_back(questions->lbPrompts[0]->text().toStdString());
        questions->editAnswers[0]->setText(QString::fromStdString(oath.Code()));
        return true;
    });
    ASSERT_TRUE(WaitFor([&] { return e.Text() == "two factors\n"; }))
        << ::testing::PrintToString(e.Prompts.Asked) << twoFactor.LogText();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].rfind("One-time password (OATH) for", 0), 0u) << prompts[0];
}

// Through a jump host from --jump: its host key and its password are asked for
// in the editor's window, then the file comes as usual.
TEST_F(RemoteFile, ThroughAJumpHost) {
    // A second sshd serves as the jump host. Its user and port go into the "user@host:port"
    // string.
    testpeers::TSshdPeer jump;
    PutRemote("j.txt", "behind a jump\n");
    int asked = 0;
    TEditor& e =
        Open(PasswordArgs("j.txt"), jump.User().Name + "@127.0.0.1:" + std::to_string(jump.Port()),
             [&](QDialog& dialog) {
                 // Only password input dialogs are answered here, with the jump host's password,
                 // and each one is counted.
                 auto* input = qobject_cast<QInputDialog*>(&dialog);
                 if (!input || input->textEchoMode() != QLineEdit::Password) return false;
                 ++asked;
                 input->setTextValue(QString::fromStdString(jump.User().Password));
                 return true;
             });
    ASSERT_TRUE(WaitFor([&] { return e.Text() == "behind a jump\n"; }))
        << ::testing::PrintToString(e.Prompts.Asked);
    EXPECT_EQ(asked, 1);
    // known_hosts is new for this test, so both the jump host's key and the server's key are asked
    // about.
    EXPECT_EQ(e.Prompts.Count("hostkey"), 2u); // the jump host and the server
}

TEST_F(RemoteFile, LargeFileProgressRisesToCompleted) {
    // 64 << 20 is 67108864 bytes. The 64-byte line fits into that exactly 1048576 times, so the
    // content is exactly kSize long.
    constexpr size_t kSize = 64u << 20;
    std::string content;
    content.reserve(kSize);
    const std::string line = std::string(63, 'p') + "\n";
    while (content.size() < kSize)
        content += line;
    PutRemote("big.txt", content);
    TEditor& e = Open(PasswordArgs("big.txt"));
    std::vector<int> values;
    QObject::connect(e.Form->ProgressBar1, &QProgressBar::valueChanged,
                     [&](int v) { values.push_back(v); });
    ASSERT_TRUE(WaitFor([&] { return e.Idle() && !e.Form->SynEdit1->isReadOnly(); }));
    EXPECT_EQ(e.Form->StatusText(1), QString("File Transfer Progress: Completed!"));
    // The content is plain ASCII, so the editor's length in bytes must equal the size of the file.
    EXPECT_EQ(e.Form->SynEdit1->length(), static_cast<int>(content.size()));
    ASSERT_GT(values.size(), 2u);
    // Rising until the first full bar; from there only the reset to 0 and the full bar again.
    const int full = e.Form->ProgressBar1->maximum();
    // From the second value on, each value must be at least the one before it, up to the first 0
    // that follows a positive value.
    size_t firstReset = 1;
    while (firstReset < values.size() && !(values[firstReset] == 0 && values[firstReset - 1] > 0)) {
        EXPECT_GE(values[firstReset], values[firstReset - 1]) << firstReset;
        ++firstReset;
    }
    ASSERT_LT(firstReset, values.size());
    // More than three values before the reset show that progress was reported during the transfer.
    EXPECT_GT(firstReset, 3u); // a large file reports on its way, not only at the end
    // After the reset only 0 and the full bar may appear, and the last value must be the full bar.
    for (size_t i = firstReset; i < values.size(); ++i)
        EXPECT_TRUE(values[i] == 0 || values[i] == full) << i;
    EXPECT_EQ(values.back(), full);
}

TEST_F(RemoteFile, DroppedConnectionReconnectsWithoutReloading) {
    const std::string path = PutRemote("d.txt", "server text\n");
    // The file is edited before the connection drops, so the reconnect must keep the unsaved text
    // and must not load the server's text again.
    TEditor& e = OpenLoaded("d.txt");
    Edit(e, "edited ");
    // The scripted Yes answers the reconnect question.
    e.Prompts.Answers = {QMessageBox::Yes};
    DropServerSessions();
    ASSERT_TRUE(WaitFor([&] {
        return e.Prompts.Count(
                   "question:You were disconnected from server. Would you like to reconnect?") ==
                   1 &&
               e.Form->StatusText(0) == "Connected to 127.0.0.1";
    })) << ::testing::PrintToString(e.Prompts.Asked);
    EXPECT_EQ(e.Text(), QString("edited server text\n"));
    // BoxShape reads the box as title, icon and buttons; here an Error box with Yes and No.
    EXPECT_EQ(testing::BoxShape(e.Prompts.Messages.back()), "Error|error|Yes No");
    EXPECT_TRUE(e.Form->actSave->isEnabled());
    ASSERT_TRUE(Save(e));
    EXPECT_EQ(ReadFile(path), "edited server text\n");

    // Answering No leaves it disconnected; saving then says so.
    e.Prompts.Answers = {QMessageBox::No};
    // Disconnects directly through the cycle, not through the window.
    e.Cycle->actDisconnectExecute();
    ASSERT_TRUE(WaitFor([&] { return e.Form->StatusText(0) == "Disconnected"; }));
    Edit(e, "y");
    e.Form->actSave->trigger();
    // This is checked right after the trigger, with no wait, so the error is shown without any
    // attempt to reach the server.
    EXPECT_EQ(e.Prompts.Asked.back(), "error:You are not connected to server");
    EXPECT_EQ(testing::BoxShape(e.Prompts.Messages.back()), "Error|error|OK");
    EXPECT_TRUE(e.Form->actSave->isEnabled());
}

// The close question's three answers: Cancel keeps the window, Yes saves before closing, and No
// closes without saving.
TEST_F(RemoteFile, CloseQuestionAfterAnEdit) {
    const std::string path = PutRemote("c.txt", "a\n");
    TEditor& e = OpenLoaded("c.txt");
    Edit(e, "1");
    e.Prompts.Answers = {QMessageBox::Cancel};
    EXPECT_FALSE(e.Form->close());
    EXPECT_EQ(ReadFile(path), "a\n");
    EXPECT_EQ(testing::BoxShape(e.Prompts.Messages.back()), "Confirm|question|Yes No Cancel");

    e.Prompts.Answers = {QMessageBox::Yes};
    // With Yes, the first close is refused while the upload runs. The next close, once the cycle
    // is idle, succeeds without asking anything.
    EXPECT_FALSE(e.Form->close()); // stays open while the upload runs
    ASSERT_TRUE(WaitFor([&] { return ReadFile(path) == "1a\n" && e.Idle(); }));
    const size_t asked = e.Prompts.Asked.size();
    EXPECT_TRUE(e.Form->close()); // nothing left to ask
    EXPECT_EQ(e.Prompts.Asked.size(), asked);

    // A new editor loads "1a\n", and its edit is dropped by answering No.
    TEditor& other = OpenLoaded("c.txt");
    Edit(other, "2");
    other.Prompts.Answers = {QMessageBox::No};
    EXPECT_TRUE(other.Form->close());
    EXPECT_EQ(ReadFile(path), "1a\n");
}

TEST_F(RemoteFile, TheRealCloseQuestionEscapesToCancel) {
    const std::string path = PutRemote("q.txt", "q\n");
    TEditor& e = OpenLoaded("q.txt");
    Edit(e, "3");
    // The scripted handler is cleared, so close() shows a real modal box and runs its own event
    // loop.
    TPrompts::SetMessageHandler({}); // the real box
    QStringList buttons;
    // A zero timer runs inside the box's event loop, once the box is up. It collects the button
    // texts without their '&' mnemonics, then presses Escape.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            for (QAbstractButton* b : box->buttons())
                buttons << b->text().remove('&');
        if (modal) QTest::keyClick(modal, Qt::Key_Escape);
    });
    EXPECT_FALSE(e.Form->close());
    // Sorting makes the check independent of the order in which the platform lays out the buttons.
    buttons.sort();
    EXPECT_EQ(buttons.join(' '), QString("Cancel No Yes"));
    EXPECT_EQ(ReadFile(path), "q\n");
    // Escape counts as Cancel: the window stays, nothing is uploaded, and Save stays enabled.
    EXPECT_TRUE(e.Form->actSave->isEnabled());
}

// The desktop session ends while the close question is open: the window closes unasked,
// the edit goes to a recovery copy in the cache folder, and the next editor names it.
TEST_F(RemoteFile, TerminationSignalKeepsUnsavedEditsInARecoveryCopy) {
    const std::string path = PutRemote("r.txt", "one\n");
    TEditor& e = OpenLoaded("r.txt");
    const std::string copy = e.Cycle->LocalCopyPath();
    const std::string recovered =
        Config + "/cache/korvane/pellinor-recovered/" + e.Cycle->LocalFileName() + ".recovered";
    Edit(e, "x");
    // Sets up the form's handling of termination signals before the real close question is opened.
    CloseOnTerminationSignal(*e.Form);
    TPrompts::SetMessageHandler({}); // the real box, ended by the signal
    bool asked = false;
    // The timer runs while the real close question is open. It records whether a message box is
    // modal, then raises SIGHUP while the box is still open.
    QTimer::singleShot(0, [&] {
        asked = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr;
        ::raise(SIGHUP);
    });
    e.Form->close();
    EXPECT_TRUE(asked);
    // The window closes by itself after the signal; the wait lasts until the local copy is gone.
    EXPECT_TRUE(WaitFor([&] { return !fs::exists(copy); }));
    EXPECT_TRUE(fs::exists(Config + "/pellinor.ini"));
    EXPECT_FALSE(fs::exists(fs::path(copy).parent_path()));
    EXPECT_EQ(ReadFile(recovered), "xone\n");
    // The recovery copy holds the edited text and may be read only by its owner.
    EXPECT_EQ(test::ModeOf(recovered), 0600u);
    EXPECT_EQ(ReadFile(path), "one\n"); // nothing was uploaded

    Editors.clear(); // scripted answers again for the next editor
    PutRemote("s.txt", "two\n");
    // A new editor with the same cache folder must mention the recovery copy's path in an info
    // message that starts with "Pellinor:".
    TEditor& next = OpenLoaded("s.txt");
    const auto named = std::find_if(
        next.Prompts.Asked.begin(), next.Prompts.Asked.end(), [&](const std::string& a) {
            return a.rfind("info:Pellinor:", 0) == 0 && a.find(recovered) != std::string::npos;
        });
    EXPECT_NE(named, next.Prompts.Asked.end()) << ::testing::PrintToString(next.Prompts.Asked);
}

// Each editor has its own local copy. Closing one removes only that copy.
TEST_F(RemoteFile, ClosingOneEditorKeepsTheOthersLocalCopy) {
    PutRemote("one.txt", "1\n");
    PutRemote("two.txt", "2\n");
    TEditor& one = OpenLoaded("one.txt");
    TEditor& two = OpenLoaded("two.txt");
    const std::string copyOne = one.Cycle->LocalCopyPath();
    const std::string copyTwo = two.Cycle->LocalCopyPath();
    ASSERT_TRUE(fs::exists(copyOne));
    ASSERT_TRUE(fs::exists(copyTwo));
    EXPECT_TRUE(one.Form->close());
    EXPECT_FALSE(fs::exists(copyOne));
    EXPECT_TRUE(fs::exists(copyTwo));
}

// The server file is replaced after the download, so the save must ask before overwriting it.
TEST_F(RemoteFile, FileChangedOnTheServerAsksBeforeOverwriting) {
    const std::string path = PutRemote("s.txt", "mine\n");
    TEditor& e = OpenLoaded("s.txt");
    Edit(e, "my ");
    PutRemote("s.txt", "someone else's\n");
    // With No, the file on the server is kept and the text stays unsaved.
    e.Prompts.Answers = {QMessageBox::No};
    e.Form->actSave->trigger();
    const char* question =
        "question:The file was changed on the server since it was opened. Overwrite it?";
    ASSERT_TRUE(WaitFor([&] { return e.Prompts.Count(question) == 1; }));
    EXPECT_EQ(testing::BoxShape(e.Prompts.Messages.back()), "Confirm|question|Yes No");
    EXPECT_TRUE(e.Form->actSave->isEnabled());
    EXPECT_EQ(ReadFile(path), "someone else's\n");

    e.Prompts.Answers = {QMessageBox::Yes};
    ASSERT_TRUE(Save(e));
    EXPECT_EQ(ReadFile(path), "my mine\n");
    // The question comes a second time, with this save, and Yes lets the upload overwrite the
    // file.
    EXPECT_EQ(e.Prompts.Count(question), 2u);

    // Our own upload is no change by someone else.
    Edit(e, "x");
    // After the editor's own upload, the next save does not ask, so the count stays at two.
    ASSERT_TRUE(Save(e));
    EXPECT_EQ(ReadFile(path), "xmy mine\n");
    EXPECT_EQ(e.Prompts.Count(question), 2u);
}

// The server's user owns the file, so taking away write rights on the file and its folder makes
// the upload fail on the server side.
TEST_F(RemoteFile, FailedUploadKeepsSaveEnabled) {
    const std::string path = PutRemote("ro.txt", "locked\n");
    TEditor& e = OpenLoaded("ro.txt");
    ::chmod(Remote.c_str(), 0555); // no temporary file can be made beside it
    ::chmod(path.c_str(), 0444);
    Edit(e, "z");
    e.Form->actSave->trigger();
    ASSERT_TRUE(WaitFor([&] {
        return !e.Prompts.Asked.empty() && e.Prompts.Asked.back().rfind("error:", 0) == 0;
    }));
    EXPECT_TRUE(e.Form->actSave->isEnabled());
    EXPECT_TRUE(e.Form->StatusText(0).startsWith("Error: "));
    // The server file keeps its old content after the failed upload.
    EXPECT_EQ(ReadFile(path), "locked\n");
    ::chmod(Remote.c_str(), 0755);
}

} // namespace
} // namespace korvane
