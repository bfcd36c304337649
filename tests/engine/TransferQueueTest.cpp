// File and folder transfers against a real sshd: byte-exact trees both ways
// with awkward names, conflicts and their answers, cancel, a session killed
// on the server mid-upload, and names that would leave the chosen folder.
#include "engine/TransferQueue.h"

#include "config/StaleTemporaries.h"
#include "engine/EngineErrors.h"
#include "engine/TransferNames.h"
#include "tests/engine/TcpRelay.h"
#include "tests/peers/ProxyPeers.h"
#include "tests/peers/SshdLogin.h"
#include "tests/support/FileTree.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <pwd.h>
#include <random>
#include <set>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace korvane;
using namespace korvane::test;
using korvane::testpeers::TPeerFolder;
using korvane::testpeers::TSshdLogin;

namespace {

// Only a guard against a hang; every wait ends far sooner.
constexpr int HangGuardMs = 120000;
// A relay's receive buffer for lines that carry whole files (see TTcpRelay).
constexpr int LineBufferBytes = 64 * 1024;

// Names that a shell, a quoting bug or a text conversion would get wrong.
const std::vector<std::string> AwkwardNames = {"café", "it's $(x)", "bad\xff\xfename", " lead"};

// Fixture for tests against a real sshd. The remote folder is created under Files and chowned to
// the sshd test account, so the server session can write into it. The local folder is 0700 and
// stays owned by the runner. Each queue built by MakeQueue sends its conflict questions to Answers
// and records the asked names in Asked.
class TransferQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        // getpwnam returns null when the sshd peer's account does not exist on this machine; the
        // uid and gid are needed by every chown below.
        const passwd* user = getpwnam(Login.Sshd.User().Name.c_str());
        ASSERT_NE(user, nullptr);
        Uid = user->pw_uid;
        Gid = user->pw_gid;
        Remote = Files.File("remote");
        Local = Files.File("local");
        MakeRemoteFolder(Remote);
        ASSERT_EQ(mkdir(Local.c_str(), 0700), 0);
    }

    // Mode 0755 plus chown makes the folder the server account's own, so uploads can create
    // entries in it, as they could in a folder that account had made itself.
    void MakeRemoteFolder(const std::string& path) {
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        ASSERT_EQ(chown(path.c_str(), Uid, Gid), 0);
    }

    // A file on the server owned by the test account, as if it had made it.
    void PutRemote(const std::string& path, const std::string& data) {
        WriteBytes(path, data);
        ASSERT_EQ(chown(path.c_str(), Uid, Gid), 0);
    }

    // Password login to the fixture's sshd on loopback, with the known hosts file that already
    // holds its host key, so no host key question comes up.
    TSshLoginParams LoginParams() const {
        TSshLoginParams login;
        login.Host = "127.0.0.1";
        login.Port = Login.Sshd.Port();
        login.Login = Login.Sshd.User().Name;
        login.Password = Login.Sshd.User().Password;
        login.KnownHostsFile = Login.KnownHosts();
        return login;
    }

    // With default-constructed proxy settings and no jump hops, this gives the plain login from
    // LoginParams. The proxy and jump tests pass their own values.
    std::unique_ptr<TTransferQueue> MakeQueue(const TProxySettings& proxy = {},
                                              std::vector<TJumpHop> jumps = {}) {
        TSshLoginParams login = LoginParams();
        login.Proxy = proxy;
        login.Jumps = std::move(jumps);
        return MakeQueue(login);
    }

    // The login through a relay to the same sshd, whose key is known at the relay's port too.
    TSshLoginParams Through(const korvane::testing::TTcpRelay& relay) {
        // known_hosts keys an entry for a non-default port as "[host]:port". Without this line the
        // relay's port would be an unknown host, even though the same sshd answers behind it. Each
        // call appends one more line.
        testpeers::WriteTextFile(Login.KnownHosts(),
                                 testpeers::ReadTextFile(Login.KnownHosts()) +
                                     "[127.0.0.1]:" + std::to_string(relay.Port()) + " " +
                                     Login.Sshd.HostPublicKey("ssh-ed25519") + "\n");
        TSshLoginParams login = LoginParams();
        login.Port = relay.Port();
        return login;
    }

    // OnChanged is forwarded through the fixture member at the moment each status arrives. Because
    // of that, a test may set or clear the hook after the queue exists, as the cancel tests do.
    std::unique_ptr<TTransferQueue> MakeQueue(const TSshLoginParams& login) {
        auto queue = std::make_unique<TTransferQueue>(Dispatcher.Dispatcher(), login);
        queue->OnChanged = [this](const TTransferStatus& s) {
            if (OnChanged) OnChanged(s);
        };
        // Each question takes the front of Answers. For example, Answers
        // {Overwrite,false},{Cancel,true} answers the first question with Overwrite and the second
        // with Cancel.
        queue->OnConflict = [this](const TConflictQuestion& q) {
            Asked.push_back(q.Name);
            // With no answers left, an unexpected question cancels the transfer instead of leaving
            // it waiting, and the state check then shows it.
            if (Answers.empty()) return TConflictChoice{TConflictAnswer::Cancel, false};
            const TConflictChoice choice = Answers.front();
            Answers.erase(Answers.begin());
            return choice;
        };
        return queue;
    }

    // Runs one transfer to its end and returns how it ended.
    TTransferStatus Run(TTransferQueue& queue, TTransferRequest request) {
        const int id = queue.Add(std::move(request));
        EXPECT_TRUE(Dispatcher.PumpUntil([&] { return queue.Find(id)->Finished(); }, HangGuardMs));
        return *queue.Find(id);
    }

    static TTransferRequest Request(TTransferDirection direction, std::string from,
                                    std::vector<std::string> names, std::string to) {
        TTransferRequest r;
        r.Direction = direction;
        r.SourceFolder = std::move(from);
        r.Names = std::move(names);
        r.TargetFolder = std::move(to);
        return r;
    }

    // Leftovers of interrupted writes, on either side: ".korvane-XXXXXX".
    static std::vector<std::string> Temporaries(const std::string& folder) {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            const std::string name = entry.path().filename().native();
            if (IsTransferTempName(name)) found.push_back(fs::relative(entry.path(), folder));
        }
        return found;
    }

    // Login owns the sshd peer and its known hosts file. Files is the scratch root that holds
    // Remote, Local and each test's own folders.
    TSshdLogin Login;
    TPeerFolder Files;
    // Callbacks from the queue run only while a test pumps this dispatcher, through Run or
    // PumpUntil.
    TQueueDispatcher Dispatcher;
    uid_t Uid = 0;
    gid_t Gid = 0;
    std::string Remote, Local;
    // Consumed from the front, one per question. Asked keeps each question's name in the order it
    // was asked.
    std::vector<TConflictChoice> Answers;
    std::vector<std::string> Asked;
    std::function<void(const TTransferStatus&)> OnChanged;
};

// A safe name is a single path component: it is not empty, not "." or "..", and holds no "/" and
// no NUL. Dots inside a name, bytes that are not UTF-8 and shell characters are all allowed.
TEST(TransferNamesTest, OnlyNamesThatStayInTheirFolderAreSafe) {
    const struct {
        std::string Name;
        bool Safe;
    } cases[] = {
        {"a", true},
        {"..a", true},
        {"a..", true},
        {"bad\xff", true},
        {"it's $(x)", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../x", false},
        {"a/b", false},
        {"/etc", false},
        {"x/..", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeEntryName(c.Name), c.Safe) << c.Name;
}

// "a (1).txt" is taken, so the counter moves on to "a (2).txt", and the number goes before the
// extension.
TEST(TransferNamesTest, FreeNameKeepsTheExtensionAndSkipsTakenNames) {
    const std::set<std::string> taken = {"a (1).txt", "dir (1)"};
    auto isTaken = [&](const std::string& n) { return taken.count(n) > 0; };
    EXPECT_EQ(FreeName("a.txt", false, isTaken), "a (2).txt");
    EXPECT_EQ(FreeName("dir", true, isTaken), "dir (2)");
    EXPECT_EQ(FreeName("v1.2", true, isTaken), "v1.2 (1)"); // a folder has no extension
    // A name that starts with its only dot gets the number at its end, so ".profile" becomes
    // ".profile (1)".
    EXPECT_EQ(FreeName(".profile", false, isTaken), ".profile (1)");
    // When every candidate is taken, FreeName gives up with an empty name.
    EXPECT_EQ(FreeName("x", false, [](const std::string&) { return true; }), "");
}

TEST_F(TransferQueueTest, TreesWithAwkwardNamesArriveByteForByteBothWays) {
    // Small files take the many-at-once path, the large one the pipelined one.
    const std::string source = Files.File("source");
    ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
    const std::string top = source + "/" + AwkwardNames[0];
    ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
    // Each file gets its own seed, so two files swapped on arrival differ in the tree comparison.
    unsigned seed = 1;
    for (const std::string& name : AwkwardNames) {
        WriteBytes(top + "/" + name, RandomBytes(1024, seed++));
        const std::string sub = top + "/dir " + name;
        ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
        WriteBytes(sub + "/" + name, RandomBytes(1024, seed++));
    }
    WriteBytes(top + "/empty", "");
    WriteBytes(top + "/large", RandomBytes(3 * 1024 * 1024 + 17, seed++));
    WriteBytes(top + "/edge", RandomBytes(32 * 1024, seed++));
    // A top-level file next to the café folder, so one request mixes a folder and a file whose
    // name is not UTF-8.
    WriteBytes(source + "/" + AwkwardNames[2], RandomBytes(5000, seed++));
    const std::vector<std::string> names = {AwkwardNames[0], AwkwardNames[2]};

    auto queue = MakeQueue();
    const TTransferStatus up =
        Run(*queue, Request(TTransferDirection::Upload, source, names, Remote));
    ASSERT_EQ(up.State, TTransferState::Done) << up.Text;
    // FileTree maps each relative path to its content, with "/" for a folder. Remote starts empty,
    // so the whole tree must match.
    EXPECT_EQ(FileTree(Remote), FileTree(source));
    EXPECT_EQ(up.Progress.FilesDone, up.Progress.FilesTotal);
    EXPECT_EQ(up.Progress.BytesDone, up.Progress.BytesTotal);

    const TTransferStatus down =
        Run(*queue, Request(TTransferDirection::Download, Remote, names, Local));
    ASSERT_EQ(down.State, TTransferState::Done) << down.Text;
    EXPECT_EQ(FileTree(Local), FileTree(source));
    EXPECT_TRUE(Temporaries(Local).empty());
    EXPECT_TRUE(Temporaries(Remote).empty());
    // Files counted: 4 in café, 4 in the "dir …" folders, empty, large, edge and the top-level
    // file, which makes 2*4+4 = 12. Folders are not counted.
    EXPECT_EQ(down.Progress.FilesTotal, 2 * int(AwkwardNames.size()) + 4);
    EXPECT_EQ(down.Progress.BytesDone, down.Progress.BytesTotal);
}

// As "sftp -p": the source's permission bits, whatever the umask at the other end
// (the test sshd's is 022), without set-id and sticky bits. A folder that is not
// writable is filled first and closed after.
TEST_F(TransferQueueTest, FilesAndFoldersKeepTheSourcesPermissionBitsBothWays) {
    // The setuid case expects 04755 to arrive as 0755, and the sticky case expects 01777 to arrive
    // as 0777. "shared" keeps 0666 even though the server's umask is 022, so the mode is set, not
    // left to the umask.
    const struct {
        const char* Name;
        bool Folder;
        mode_t Mode, Arrives;
    } cases[] = {
        {"private", false, 0600, 0600}, {"tool", false, 0755, 0755},
        {"setuid", false, 04755, 0755}, {"group", false, 0640, 0640},
        {"shared", false, 0666, 0666},  {"locked", true, 0700, 0700},
        {"readonly", true, 0555, 0555}, {"sticky", true, 01777, 0777},
    };
    const std::string source = Files.File("source");
    ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
    const std::string top = source + "/top";
    ASSERT_EQ(mkdir(top.c_str(), 0700), 0);
    for (const auto& c : cases) {
        const std::string path = top + "/" + c.Name;
        if (c.Folder) {
            // Source folders are filled while still 0700 and only then chmod-ed below. Otherwise
            // "readonly" (0555) could not receive its inside file.
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
            WriteBytes(path + "/inside", "x");
            ASSERT_EQ(chmod((path + "/inside").c_str(), 0600), 0);
        } else {
            WriteBytes(path, RandomBytes(c.Mode == 0640 ? 100000 : 100, 3)); // both paths
        }
        ASSERT_EQ(chmod(path.c_str(), c.Mode), 0) << c.Name;
    }
    auto modes = [&](const std::string& root) {
        std::map<std::string, mode_t> found;
        for (const auto& c : cases) {
            struct stat st {};
            EXPECT_EQ(lstat((root + "/top/" + c.Name).c_str(), &st), 0) << c.Name;
            // The mask keeps set-id and sticky bits, so a special bit that got through would make
            // the maps differ.
            found[c.Name] = st.st_mode & 07777;
            if (c.Folder) {
                EXPECT_EQ(lstat((root + "/top/" + c.Name + "/inside").c_str(), &st), 0) << c.Name;
                found[std::string(c.Name) + "/inside"] = st.st_mode & 07777;
            }
        }
        return found;
    };
    std::map<std::string, mode_t> expected;
    for (const auto& c : cases) {
        expected[c.Name] = c.Arrives;
        if (c.Folder) expected[std::string(c.Name) + "/inside"] = 0600;
    }
    // The download reads back the tree the upload made, so it checks the modes as the server set
    // them, and then as they land locally.
    auto queue = MakeQueue();
    const TTransferStatus up =
        Run(*queue, Request(TTransferDirection::Upload, source, {"top"}, Remote));
    ASSERT_EQ(up.State, TTransferState::Done) << up.Text;
    EXPECT_EQ(modes(Remote), expected) << "upload";
    const TTransferStatus down =
        Run(*queue, Request(TTransferDirection::Download, Remote, {"top"}, Local));
    ASSERT_EQ(down.State, TTransferState::Done) << down.Text;
    EXPECT_EQ(modes(Local), expected) << "download";
}

// A name of 255 bytes (the longest a folder takes) still has room for its temporary.
TEST_F(TransferQueueTest, TheLongestNameMovesBothWays) {
    // 251 'n' plus ".bin" is exactly 255 bytes, the longest single name a folder takes, with no
    // room to spare for a longer temporary name.
    const std::string longName = std::string(251, 'n') + ".bin";
    ASSERT_EQ(longName.size(), 255u);
    const std::string source = Files.File("source");
    ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
    // Small files take the many-at-once path, the large one the pipelined one.
    const std::string small = RandomBytes(100, 1), large = RandomBytes(300000, 2);
    ASSERT_EQ(mkdir((source + "/small").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((source + "/large").c_str(), 0755), 0);
    WriteBytes(source + "/small/" + longName, small);
    WriteBytes(source + "/large/" + longName, large);
    auto queue = MakeQueue();
    // Each round sends the long name from its own folder and then fetches it into a fresh local
    // folder.
    for (const char* folder : {"small", "large"}) {
        const TTransferStatus up = Run(
            *queue, Request(TTransferDirection::Upload, source + "/" + folder, {longName}, Remote));
        ASSERT_EQ(up.State, TTransferState::Done) << folder << ": " << up.Text;
        const std::string down = Local + "/" + folder;
        ASSERT_EQ(mkdir(down.c_str(), 0700), 0);
        const TTransferStatus s =
            Run(*queue, Request(TTransferDirection::Download, Remote, {longName}, down));
        ASSERT_EQ(s.State, TTransferState::Done) << folder << ": " << s.Text;
        EXPECT_EQ(ReadBytes(down + "/" + longName), std::string(folder) == "small" ? small : large);
        // The remote copy is removed so the next round's upload meets no existing name. With
        // Answers empty, a conflict would cancel.
        ASSERT_EQ(unlink((Remote + "/" + longName).c_str()), 0);
    }
    EXPECT_TRUE(Temporaries(Local).empty());
    EXPECT_TRUE(Temporaries(Remote).empty());
}

// A link inside an uploaded folder is neither followed nor recreated: a link to a
// private file elsewhere must not send that file.
TEST_F(TransferQueueTest, UploadFolderSkipsTheLinksInside) {
    // The secret, the folder and the missing target all sit outside the uploaded folder. The three
    // links cover a file, a folder and a dangling target.
    const std::string secret = Files.File("secret");
    WriteBytes(secret, "private key");
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    const std::string elsewhere = Files.File("elsewhere");
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    const std::string folder = Files.File("project");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    WriteBytes(folder + "/readme", "hello");
    const struct {
        const char* Name;
        std::string Target;
    } links[] = {{"to-secret", secret}, {"to-folder", elsewhere}, {"dangling", Files.File("none")}};
    for (const auto& l : links)
        ASSERT_EQ(symlink(l.Target.c_str(), (folder + "/" + l.Name).c_str()), 0) << l.Name;
    auto queue = MakeQueue();
    const TTransferStatus s =
        Run(*queue, Request(TTransferDirection::Upload, Files.Path(), {"project"}, Remote));
    EXPECT_EQ(s.State, TTransferState::Done) << s.Text;
    // Each link counts as one skipped entry, and the status text names each link by its full local
    // path.
    EXPECT_EQ(s.Skipped, 3);
    for (const auto& l : links)
        EXPECT_NE(s.Text.find(folder + "/" + l.Name), std::string::npos) << s.Text;
    const std::map<std::string, std::string> expected = {{"project", "/"},
                                                         {"project/readme", "hello"}};
    EXPECT_EQ(FileTree(Remote), expected);
}

// A folder download writes only inside the chosen folder: a remote link to a folder
// is skipped, one to a file brings its content under the link's name, and a local
// link in the way is replaced, never written through.
TEST_F(TransferQueueTest, FolderDownloadNeverWritesThroughALink) {
    const std::string remoteOutside = Remote + "/outside";
    MakeRemoteFolder(remoteOutside);
    PutRemote(remoteOutside + "/shared", "remote shared");
    const std::string docs = Remote + "/docs";
    MakeRemoteFolder(docs);
    PutRemote(docs + "/a", "remote a");
    // Inside the remote folder, one link points to a folder outside it and one to a file outside
    // it.
    ASSERT_EQ(symlink(remoteOutside.c_str(), (docs + "/to-folder").c_str()), 0);
    ASSERT_EQ(symlink((remoteOutside + "/shared").c_str(), (docs + "/to-file").c_str()), 0);

    const std::string localOutside = Files.File("local-outside");
    ASSERT_EQ(mkdir(localOutside.c_str(), 0700), 0);
    WriteBytes(localOutside + "/mine", "mine");
    const std::string target = Local + "/docs";
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    // The local folder that the download merges into holds a link named "a" pointing to a file
    // outside it.
    ASSERT_EQ(symlink((localOutside + "/mine").c_str(), (target + "/a").c_str()), 0);
    // The folder itself a link elsewhere: it is in the way, not merged into.
    ASSERT_EQ(symlink(localOutside.c_str(), (Local + "/outside").c_str()), 0);

    auto queue = MakeQueue();
    // One Overwrite-for-all answer covers every question, so the local link at docs/a is replaced.
    Answers = {{TConflictAnswer::Overwrite, true}};
    const TTransferStatus s =
        Run(*queue, Request(TTransferDirection::Download, Remote, {"docs", "outside"}, Local));
    // One failed entry turns the whole transfer into Failed, even though docs finished.
    EXPECT_EQ(s.State, TTransferState::Failed) << s.Text;
    EXPECT_EQ(s.Failed, 1); // "outside": a link cannot be replaced by a folder
    EXPECT_EQ(s.Skipped, 1);
    EXPECT_NE(s.Text.find(docs + "/to-folder"), std::string::npos) << s.Text;
    EXPECT_FALSE(fs::is_symlink(target + "/a"));
    EXPECT_EQ(ReadBytes(target + "/a"), "remote a");
    EXPECT_EQ(ReadBytes(target + "/to-file"), "remote shared");
    // symlink_status does not follow links, so this shows that nothing at all, not even a link,
    // was made for the remote folder link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(target + "/to-folder")));
    const std::map<std::string, std::string> untouched = {{"mine", "mine"}};
    // The local target of both local links keeps its only file with its old content, so nothing
    // was written through a link.
    EXPECT_EQ(FileTree(localOutside), untouched);
}

// Each case uploads the three "new" files into a fresh remote folder named by its index, which
// already holds "old" copies of all three names.
TEST_F(TransferQueueTest, ConflictAnswersDecideEveryExistingName) {
    using A = TConflictAnswer;
    const std::vector<std::string> names = {"a.txt", "b.txt", "c.txt"};
    const struct {
        const char* Case;
        std::vector<TConflictChoice> Answers;
        std::size_t Questions;
        std::map<std::string, std::string> Remote; // after the upload
        TTransferState End;
    } cases[] = {
        {"one answer each",
         {{A::Overwrite, false}, {A::Skip, false}, {A::Rename, false}},
         3,
         {{"a.txt", "new a"}, {"b.txt", "old b"}, {"c.txt", "old c"}, {"c (1).txt", "new c"}},
         TTransferState::Done},
        {"skip for all",
         {{A::Skip, true}},
         1,
         {{"a.txt", "old a"}, {"b.txt", "old b"}, {"c.txt", "old c"}},
         TTransferState::Done},
        {"overwrite for all",
         {{A::Overwrite, true}},
         1,
         {{"a.txt", "new a"}, {"b.txt", "new b"}, {"c.txt", "new c"}},
         TTransferState::Done},
        {"rename for all",
         {{A::Rename, true}},
         1,
         {{"a.txt", "old a"},
          {"b.txt", "old b"},
          {"c.txt", "old c"},
          {"a (1).txt", "new a"},
          {"b (1).txt", "new b"},
          {"c (1).txt", "new c"}},
         TTransferState::Done},
        {"cancel at the second",
         {{A::Overwrite, false}, {A::Cancel, true}},
         2,
         {{"a.txt", "old a"}, {"b.txt", "old b"}, {"c.txt", "old c"}},
         TTransferState::Cancelled},
    };
    const std::string source = Files.File("source");
    ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
    for (const std::string& n : names)
        WriteBytes(source + "/" + n, "new " + n.substr(0, 1));
    auto queue = MakeQueue();
    int run = 0;
    for (const auto& c : cases) {
        const std::string target = Remote + "/" + std::to_string(run++);
        MakeRemoteFolder(target);
        for (const std::string& n : names)
            PutRemote(target + "/" + n, "old " + n.substr(0, 1));
        // Answers is refilled and Asked cleared for each case, so the counts belong to that case
        // alone.
        Answers = c.Answers;
        Asked.clear();
        const TTransferStatus s =
            Run(*queue, Request(TTransferDirection::Upload, source, names, target));
        EXPECT_EQ(s.State, c.End) << c.Case << ": " << s.Text;
        EXPECT_EQ(Asked.size(), c.Questions) << c.Case;
        EXPECT_EQ(FileTree(target), c.Remote) << c.Case;
    }
}

TEST_F(TransferQueueTest, AFolderThatCannotBeListedStillGetsItsQuestions) {
    const std::string source = Files.File("source");
    ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
    WriteBytes(source + "/a.txt", "new");
    const std::string target = Remote + "/drop-box";
    MakeRemoteFolder(target);
    PutRemote(target + "/a.txt", "old");
    // Mode 0333 lets the server account create and look up names in the folder, but not list it.
    // The existing a.txt is still found and asked about.
    ASSERT_EQ(chmod(target.c_str(), 0333), 0); // writable, not readable
    auto queue = MakeQueue();
    Answers = {{TConflictAnswer::Skip, false}};
    const TTransferStatus s =
        Run(*queue, Request(TTransferDirection::Upload, source, {"a.txt"}, target));
    EXPECT_EQ(s.State, TTransferState::Done) << s.Text;
    EXPECT_EQ(Asked, std::vector<std::string>{"a.txt"});
    EXPECT_EQ(ReadBytes(target + "/a.txt"), "old");
}

// Only "same" exists on both sides. The local-only "mine" stays, and "other" arrives next to it.
TEST_F(TransferQueueTest, DownloadAsksBeforeReplacingALocalFileInAMergedFolder) {
    const std::string folder = Remote + "/docs";
    MakeRemoteFolder(folder);
    PutRemote(folder + "/same", "remote same");
    PutRemote(folder + "/other", "remote other");
    ASSERT_EQ(mkdir((Local + "/docs").c_str(), 0700), 0);
    WriteBytes(Local + "/docs/same", "local same");
    WriteBytes(Local + "/docs/mine", "local mine");
    auto queue = MakeQueue();
    Answers = {{TConflictAnswer::Skip, false}};
    const TTransferStatus s =
        Run(*queue, Request(TTransferDirection::Download, Remote, {"docs"}, Local));
    EXPECT_EQ(s.State, TTransferState::Done) << s.Text;
    EXPECT_EQ(Asked, std::vector<std::string>{"same"});
    EXPECT_EQ(s.Skipped, 1);
    const std::map<std::string, std::string> expected = {{"docs", "/"},
                                                         {"docs/same", "local same"},
                                                         {"docs/mine", "local mine"},
                                                         {"docs/other", "remote other"}};
    EXPECT_EQ(FileTree(Local), expected);
}

// Over a slow line, so the cancel lands while the file is still moving however
// busy the machine is.
TEST_F(TransferQueueTest, CancelStopsAtOnceAndLeavesNoTemporaryFile) {
    // The relay sleeps 2 ms before each read of at most 16384 bytes, which is about 8 MB/s. So 32
    // MiB needs at least about 4 s, and the first progress comes long before the end.
    const std::string big = RandomBytes(32 * 1024 * 1024, 7);
    WriteBytes(Local + "/big.bin", big);
    PutRemote(Remote + "/big.bin", big);
    const std::string target = Files.File("downloads");
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    // A 64 KiB buffer instead of the relay's tiny default, so a line carrying whole files does not
    // stall on retransmission timers.
    korvane::testing::TTcpRelay line(Login.Sshd.Port(), LineBufferBytes);
    line.Slow(true);
    auto queue = MakeQueue(Through(line));
    for (const auto direction : {TTransferDirection::Upload, TTransferDirection::Download}) {
        const bool up = direction == TTransferDirection::Upload;
        const std::string to = up ? Remote + "/sub" : target;
        if (up) MakeRemoteFolder(to);
        int id = 0;
        // id is captured by reference and filled in once Add returns. The hook cancels at the
        // first status of this transfer that reports moved bytes.
        OnChanged = [&](const TTransferStatus& s) {
            if (s.Id == id && s.Progress.BytesDone > 0) queue->Cancel(id);
        };
        id = queue->Add(Request(direction, up ? Local : Remote, {"big.bin"}, to));
        ASSERT_TRUE(Dispatcher.PumpUntil([&] { return queue->Find(id)->Finished(); }, HangGuardMs));
        const TTransferStatus s = *queue->Find(id);
        EXPECT_EQ(s.State, TTransferState::Cancelled) << s.Text;
        // Fewer bytes than the file shows the cancel stopped it mid-file. The empty target shows
        // that neither the real name nor a temporary is left.
        EXPECT_LT(s.Progress.BytesDone, big.size());
        EXPECT_TRUE(fs::is_empty(to)) << (up ? "remote" : "local");
    }
    OnChanged = nullptr;
    // The session stays usable after a cancel.
    line.Slow(false);
    // The cancelled download left target empty, so this full download meets no conflict.
    EXPECT_EQ(Run(*queue, Request(TTransferDirection::Download, Remote, {"big.bin"}, target)).State,
              TTransferState::Done);
    EXPECT_TRUE(ReadBytes(target + "/big.bin") == big);
}

// A line that goes dead mid-file: the cancel ends the wait for replies that never
// come, the transfer ends as cancelled and the real name is never written.
TEST_F(TransferQueueTest, CancelOnADeadLineEndsTheTransfer) {
    const std::string big = RandomBytes(32 * 1024 * 1024, 9);
    WriteBytes(Local + "/big.bin", big);
    PutRemote(Remote + "/big.bin", big);
    const std::string target = Files.File("downloads");
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    // Drop cannot be undone on a relay, so each direction gets its own relay and its own queue.
    // The relay is closed at the end of each round.
    for (const auto direction : {TTransferDirection::Upload, TTransferDirection::Download}) {
        const bool up = direction == TTransferDirection::Upload;
        korvane::testing::TTcpRelay line(Login.Sshd.Port(), LineBufferBytes);
        line.Slow(true);
        auto queue = MakeQueue(Through(line));
        const std::string to = up ? Remote + "/dead" : target;
        if (up) MakeRemoteFolder(to);
        int id = 0;
        // The line is dropped first and the cancel follows in the same callback, so the cancel
        // meets requests whose replies will never arrive.
        OnChanged = [&](const TTransferStatus& s) {
            if (s.Id != id || s.Progress.BytesDone == 0) return;
            line.Drop();
            queue->Cancel(id);
        };
        id = queue->Add(Request(direction, up ? Local : Remote, {"big.bin"}, to));
        ASSERT_TRUE(Dispatcher.PumpUntil([&] { return queue->Find(id)->Finished(); }, HangGuardMs));
        OnChanged = nullptr;
        const TTransferStatus s = *queue->Find(id);
        EXPECT_EQ(s.State, TTransferState::Cancelled) << s.Text;
        EXPECT_FALSE(fs::exists(to + "/big.bin")) << (up ? "remote" : "local");
    }
}

// A Korvane killed mid-transfer leaves its partial temporary; the next start (the
// journal's cleanup here) removes a local one at once, a remote one with the next
// session on that server. The transfer runs in a child process killed by SIGKILL.
TEST_F(TransferQueueTest, WhatAKilledTransferLeftGoesAtTheNextStart) {
    // Download runs first, then upload. Both share the config folder holding the journal, which
    // each round's cleanup must leave empty again.
    const std::string big = RandomBytes(96 * 1024 * 1024, 5);
    WriteBytes(Local + "/big.bin", big);
    PutRemote(Remote + "/big.bin", big);
    const std::string config = Files.File("config");
    ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
    for (const auto direction : {TTransferDirection::Download, TTransferDirection::Upload}) {
        const bool up = direction == TTransferDirection::Upload;
        const std::string to = up ? Remote + "/up" : Files.File("down");
        if (up)
            MakeRemoteFolder(to);
        else
            ASSERT_EQ(mkdir(to.c_str(), 0700), 0);
        const TTransferRequest request = Request(direction, up ? Local : Remote, {"big.bin"}, to);
        // The child makes its own dispatcher and queue and writes a journal into config. That
        // journal is the only trace RemoveKilledTransfers reads later.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TQueueDispatcher dispatcher;
            TTransferQueue queue(dispatcher.Dispatcher(), LoginParams());
            queue.Journal = std::make_shared<TTransferJournal>(config);
            const int id = queue.Add(request);
            dispatcher.PumpUntil([&] { return queue.Find(id)->Finished(); }, HangGuardMs);
            _exit(0); // too late: the parent wanted it killed half-way
        }
        // Killed as soon as its temporary holds data.
        bool partial = false;
        // Each empty pass sleeps at least 1 ms, so the bound of HangGuardMs passes lasts at least
        // 120 s. The loop stops at the first temporary with more than zero bytes.
        for (int waited = 0; !partial && waited < HangGuardMs; ++waited) {
            for (const std::string& name : Temporaries(to))
                partial = partial || fs::file_size(to + "/" + name) > 0;
            if (!partial) usleep(1000);
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(partial);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the transfer ended before it was killed";
        // Exactly one temporary, and the real name is absent: the state a killed transfer leaves.
        ASSERT_EQ(Temporaries(to).size(), 1u);
        EXPECT_FALSE(fs::exists(to + "/big.bin"));

        // The local temporary is removed at once, counted in Removed, and the journal entry goes
        // with it. A remote one cannot be reached without a session, so it is only listed in
        // RemoteLeft.
        const TTransferCleanup cleanup = RemoveKilledTransfers(config);
        if (!up) {
            EXPECT_EQ(cleanup.Removed, 1);
            EXPECT_TRUE(fs::is_empty(to));
            EXPECT_TRUE(fs::is_empty(config));
            continue;
        }
        // Still on the server until a session there, of any transfer, clears it.
        EXPECT_EQ(cleanup.Removed, 0);
        ASSERT_EQ(cleanup.RemoteLeft.size(), 1u);
        EXPECT_EQ(Temporaries(to).size(), 1u);
        // A new queue reading the same journal. A download of an unrelated file in the same
        // server's session removes the leftover in the up folder and empties config.
        auto queue = MakeQueue();
        queue->Journal = std::make_shared<TTransferJournal>(config);
        PutRemote(Remote + "/small", "small");
        EXPECT_EQ(
            Run(*queue, Request(TTransferDirection::Download, Remote, {"small"}, Local)).State,
            TTransferState::Done);
        EXPECT_TRUE(fs::is_empty(to));
        EXPECT_TRUE(fs::is_empty(config));
    }
}

TEST_F(TransferQueueTest, UploadCutOffByTheServerLeavesTheRealNameAlone) {
    // 128 MiB per round. The first round overwrites an existing file after an Overwrite answer,
    // and the second writes a new name that causes no question.
    const std::string data = RandomBytes(128 * 1024 * 1024, 9);
    WriteBytes(Local + "/big.bin", data);
    for (const bool existed : {true, false}) {
        const std::string target = Remote + (existed ? "/over" : "/new");
        MakeRemoteFolder(target);
        if (existed) PutRemote(target + "/big.bin", "the old file");
        Answers = {{TConflictAnswer::Overwrite, false}};
        auto queue = MakeQueue();
        int id = 0;
        bool killed = false;
        // killed limits this to the first status with moved bytes. The listening sshd is left
        // running and only its child processes die.
        OnChanged = [&](const TTransferStatus& s) {
            if (s.Id != id || killed || s.Progress.BytesDone == 0) return;
            // The transfer's session is the server's only one: end it as a crash would.
            for (const pid_t pid : testpeers::Descendants(Login.Sshd.Pid()))
                ::kill(pid, SIGKILL);
            killed = true;
        };
        id = queue->Add(Request(TTransferDirection::Upload, Local, {"big.bin"}, target));
        ASSERT_TRUE(Dispatcher.PumpUntil([&] { return queue->Find(id)->Finished(); }, HangGuardMs));
        OnChanged = nullptr;
        const TTransferStatus s = *queue->Find(id);
        ASSERT_TRUE(killed);
        // The file stays half written under its temporary name. The real name keeps the old
        // content, or stays absent when it did not exist before.
        EXPECT_EQ(s.State, TTransferState::Failed) << s.Text;
        // Half written, under its temporary name only.
        const std::vector<std::string> temporaries = Temporaries(target);
        ASSERT_EQ(temporaries.size(), 1u);
        EXPECT_GT(fs::file_size(target + "/" + temporaries[0]), 0u);
        if (existed)
            EXPECT_EQ(ReadBytes(target + "/big.bin"), "the old file");
        else
            EXPECT_FALSE(fs::exists(target + "/big.bin"));
    }
}

TEST_F(TransferQueueTest, ANameThatLeavesTheChosenFolderIsRefused) {
    // A hostile listing can name "../x" (a name with a line break in it splits into two).
    PutRemote(Remote + "/x", "outside");
    const std::string sub = Remote + "/sub";
    MakeRemoteFolder(sub);
    PutRemote(sub + "/fine", "inside");
    const std::string chosen = Local + "/chosen";
    ASSERT_EQ(mkdir(chosen.c_str(), 0700), 0);
    auto queue = MakeQueue();
    // Three of the four names leave or are not a single component; only "fine" names a file inside
    // sub.
    const TTransferStatus s = Run(
        *queue, Request(TTransferDirection::Download, sub, {"../x", "..", "fine", "/x"}, chosen));
    EXPECT_EQ(s.State, TTransferState::Failed);
    // Each refused name fails on its own, and the status text names "../x". The download as a
    // whole ends as Failed.
    EXPECT_EQ(s.Failed, 3);
    EXPECT_NE(s.Text.find("../x"), std::string::npos) << s.Text;
    const std::map<std::string, std::string> expected = {{"chosen", "/"},
                                                         {"chosen/fine", "inside"}};
    // Local holds only the chosen folder with "fine", so the remote x ("outside") landed nowhere,
    // not even next to the chosen folder.
    EXPECT_EQ(FileTree(Local), expected);
}

TEST_F(TransferQueueTest, TransfersGoThroughTheTabsProxy) {
    // A SOCKS5 peer that requires this user name and password.
    testpeers::TMicrosocksPeer socks("proxyuser", "proxypass");
    PutRemote(Remote + "/x", "through the proxy");
    const struct {
        const char* Password;
        TTransferState End;
    } cases[] = {{"proxypass", TTransferState::Done}, {"wrong", TTransferState::Failed}};
    for (const auto& c : cases) {
        const std::string to = Files.File(std::string("via-") + c.Password);
        ASSERT_EQ(mkdir(to.c_str(), 0700), 0);
        // Fields in order: proxy kind, host, port, user, password. Only the password changes
        // between the two cases.
        auto queue = MakeQueue({ProxySocks5, "127.0.0.1", socks.Port(), "proxyuser", c.Password});
        const TTransferStatus s =
            Run(*queue, Request(TTransferDirection::Download, Remote, {"x"}, to));
        EXPECT_EQ(s.State, c.End) << c.Password << ": " << s.Text;
        // With the wrong password, not even a partial file appears in that case's own folder.
        EXPECT_EQ(fs::exists(to + "/x"), c.End == TTransferState::Done) << c.Password;
    }
}

// A tab behind a jump host: its transfers take the same hop, whose key the tab trusts.
TEST_F(TransferQueueTest, TransfersGoThroughTheTabsJumpHost) {
    testpeers::TSshdPeer jump;
    testpeers::WriteTextFile(Login.KnownHosts(), testpeers::ReadTextFile(Login.KnownHosts()) +
                                                     "[127.0.0.1]:" + std::to_string(jump.Port()) +
                                                     " " + jump.HostPublicKey("ssh-ed25519") +
                                                     "\n");
    TJumpHop hop;
    hop.Host = "127.0.0.1";
    hop.Port = jump.Port();
    hop.Login = jump.User().Name;
    hop.Password = jump.User().Password;
    hop.Method = 1;
    PutRemote(Remote + "/x", "through the jump");
    // The hop is the only jump, and the fixture's sshd is the destination behind it.
    auto queue = MakeQueue({}, {hop});
    const TTransferStatus s =
        Run(*queue, Request(TTransferDirection::Download, Remote, {"x"}, Local));
    EXPECT_EQ(s.State, TTransferState::Done) << s.Text;
    EXPECT_EQ(ReadBytes(Local + "/x"), "through the jump");
}

} // namespace
