// SFTP client against a real sshd: logins, byte-exact transfers both ways, a
// large file with its progress, and what an upload leaves on the server when
// it fails, is cancelled or meets permissions and links.
#include "engine/SFTPClient.h"

#include "engine/EngineErrors.h"
#include "engine/KeyHolder.h"
#include "tests/peers/SshdPeer.h"
#include "tests/support/FileTree.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <pwd.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace korvane;
using namespace korvane::test;
using korvane::testpeers::TPeerFolder;
using korvane::testpeers::TSshdPeer;

namespace {

// Only a guard against a hang; every wait ends far sooner.
constexpr int HangGuardMs = 120000;

// Records every client callback in the order it arrives. Connected and Done hold code/text pairs,
// and Progress holds position/total pairs. Tests reset it with `Events = {}` between cases.
struct TEvents {
    std::vector<std::pair<int, std::string>> Connected, Done;
    std::vector<std::pair<uint64_t, uint64_t>> Progress;
    int Disconnected = 0;
};

// Fixture holding a real sshd, a temp folder with a "remote" folder owned by the sshd account and
// a private "local" folder, and a queue that runs client callbacks only when pumped.
class SFTPClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sshd account must exist here, so the remote folder and files can be owned by it. The
        // client works in them as that user.
        const passwd* user = getpwnam(Sshd.User().Name.c_str());
        ASSERT_NE(user, nullptr);
        Remote = Files.File("remote");
        // Mode 0755 plus ownership lets the client create, rename and remove files in the remote
        // folder.
        ASSERT_EQ(mkdir(Remote.c_str(), 0755), 0);
        ASSERT_EQ(chown(Remote.c_str(), user->pw_uid, user->pw_gid), 0);
        Uid = user->pw_uid;
        Gid = user->pw_gid;
        ASSERT_EQ(mkdir(Files.File("local").c_str(), 0700), 0);
    }

    std::string RemotePath(const std::string& name) const { return Remote + "/" + name; }
    std::string LocalPath(const std::string& name) const { return Files.File("local/" + name); }

    // A file on the server owned by the test account, as if it had made it.
    void PutRemote(const std::string& name, const std::string& data, mode_t mode = 0644) {
        WriteBytes(RemotePath(name), data);
        ASSERT_EQ(chown(RemotePath(name).c_str(), Uid, Gid), 0);
        ASSERT_EQ(chmod(RemotePath(name).c_str(), mode), 0);
    }

    // Each client reports into Events through callbacks that capture this, so the client must not
    // outlive the fixture. A test can pass its own dispatcher to run code at every posted event.
    std::unique_ptr<TSFTPClient> MakeClient(TDispatcher dispatcher = {}) {
        // An empty TDispatcher tests false, so the queue's own dispatcher is used.
        auto client = std::make_unique<TSFTPClient>(dispatcher ? dispatcher : Queue.Dispatcher());
        client->Hostname = "127.0.0.1";
        client->Port = Sshd.Port();
        client->Login = Sshd.User().Name;
        client->Password = Sshd.User().Password;
        // Host keys the client learns are kept in the temp folder.
        client->KnownHostsFile = Files.File("known_hosts");
        client->HostKeyPrompt = [](const THostKeyQuestion&) { return THostKeyAnswer::AcceptOnce; };
        client->OnConnected = [this](int code, const std::string& text) {
            Events.Connected.push_back({code, text});
        };
        client->OnDone = [this](int code, const std::string& text) {
            Events.Done.push_back({code, text});
        };
        client->OnProgress = [this](uint64_t position, uint64_t total) {
            Events.Progress.push_back({position, total});
        };
        client->OnDisconnected = [this] { ++Events.Disconnected; };
        return client;
    }

    // Counting first makes a second Connect on the same client wait for a new event, not return
    // the old one. The result -1 marks the hang guard expiring.
    std::pair<int, std::string> ConnectResult(TSFTPClient& client) {
        const std::size_t before = Events.Connected.size();
        client.Connect();
        if (!Queue.PumpUntil([&] { return Events.Connected.size() > before; }, HangGuardMs))
            return {-1, "no OnConnected"};
        return Events.Connected.back();
    }

    void Connect(TSFTPClient& client) {
        const auto [code, text] = ConnectResult(client);
        ASSERT_EQ(code, 0) << text;
        ASSERT_NE(client.State(), 0);
    }

    // Runs one transfer to its OnDone and returns it.
    std::pair<int, std::string> Transfer(const std::function<void()>& start) {
        // Progress is cleared so that ExpectMonotoneProgressTo sees only this transfer's events.
        const std::size_t before = Events.Done.size();
        Events.Progress.clear();
        start();
        if (!Queue.PumpUntil([&] { return Events.Done.size() > before; }, HangGuardMs))
            return {-1, "no OnDone"};
        return Events.Done.back();
    }

    // Every event must keep position ≤ total, and positions must never decrease. The last event
    // must be exactly (size, size). Even a zero-byte transfer must report at least one event, (0,
    // 0).
    void ExpectMonotoneProgressTo(uint64_t size) {
        ASSERT_FALSE(Events.Progress.empty());
        for (std::size_t i = 0; i < Events.Progress.size(); ++i) {
            const auto [position, total] = Events.Progress[i];
            EXPECT_LE(position, total);
            if (i > 0) {
                EXPECT_GE(position, Events.Progress[i - 1].first) << "event " << i;
            }
        }
        EXPECT_EQ(Events.Progress.back(), std::make_pair(size, size));
    }

    // Names are sorted so a comparison does not depend on directory order. An extra name reveals a
    // leftover temporary file.
    std::vector<std::string> RemoteNames() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Remote))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The server logs every SFTP channel it starts.
    std::size_t SftpChannelsOpened() const {
        const std::string log = Sshd.LogText();
        std::size_t n = 0;
        for (std::size_t at = log.find(SftpStart); at != std::string::npos;
             at = log.find(SftpStart, at + 1))
            ++n;
        return n;
    }
    static constexpr const char* SftpStart = "subsystem 'sftp'";

    TSshdPeer Sshd;
    TPeerFolder Files;
    TQueueDispatcher Queue;
    TEvents Events;
    std::string Remote;
    // Filled in SetUp from the sshd account; PutRemote hands files to it.
    uid_t Uid = 0;
    gid_t Gid = 0;
};

TEST_F(SFTPClientTest, PasswordAndKeyLoginsMoveBinaryDataExactly) {
    TKeyHolder ed25519, ecdsa, rsa;
    ed25519.Generate(TKeyHolder::KeyEd25519);
    ecdsa.Generate(TKeyHolder::KeyECDSA);
    // The key length is set before Generate.
    rsa.SetKeyLength(2048);
    rsa.Generate(TKeyHolder::KeyRSA);
    struct TCase {
        std::string Name;
        TKeyHolder* Key;
    };
    const TCase cases[] = {
        {"password", nullptr}, {"ed25519", &ed25519}, {"ecdsa", &ecdsa}, {"rsa", &rsa}};

    // Every byte value, line ends of both kinds, and a size that is no multiple of a chunk.
    std::string original;
    for (int i = 0; i < 256; ++i)
        original += char(i);
    // 256 byte values, 4 line-end bytes and 100003 random bytes make 100263 bytes in all.
    original += "\r\n\n\r" + RandomBytes(100003, 1);
    PutRemote("data.bin", original);

    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto client = MakeClient();
        if (c.Key) {
            // The key is authorized on the server and Authentication 2 is chosen. The password is
            // made wrong, so a successful login proves the key was used.
            Sshd.AuthorizeKey(c.Key->OpenSSHPublicKey());
            client->Authentication = 2;
            client->Password = "not the password";
            client->PrivateKey = c.Key->KeyText();
        }
        Connect(*client);

        auto [code, text] =
            Transfer([&] { client->Download(LocalPath("data.bin"), RemotePath("data.bin")); });
        ASSERT_EQ(code, 0) << text;
        EXPECT_EQ(ReadBytes(LocalPath("data.bin")), original);
        ExpectMonotoneProgressTo(original.size());
        // The stamp must match the server file's size and mtime as stat sees them.
        const TSFTPClient::TRemoteStamp stamp = client->LastDownloadStamp();
        struct stat st {};
        ASSERT_EQ(stat(RemotePath("data.bin").c_str(), &st), 0);
        EXPECT_TRUE(stamp.Valid);
        EXPECT_EQ(stamp.Size, original.size());
        EXPECT_EQ(stamp.MTime, st.st_mtime);

        // Appending the case name makes each case's upload unique, so content left from an earlier
        // case cannot pass.
        const std::string changed = RandomBytes(70001, 2) + c.Name;
        WriteBytes(LocalPath("up.bin"), changed);
        std::tie(code, text) =
            Transfer([&] { client->Upload(LocalPath("up.bin"), RemotePath("data.bin")); });
        ASSERT_EQ(code, 0) << text;
        EXPECT_EQ(ReadBytes(RemotePath("data.bin")), changed);
        ExpectMonotoneProgressTo(changed.size());
        // The original is restored for the next case's download.
        WriteBytes(RemotePath("data.bin"), original);

        client->Disconnect();
        // Events is reset at the end of every case, so one disconnect is expected per client.
        ASSERT_TRUE(Queue.PumpUntil([&] { return Events.Disconnected == 1; }, HangGuardMs));
        EXPECT_EQ(client->State(), 0);
        Events = {};
    }
    // Only data.bin remains, so no upload left a temporary file.
    EXPECT_EQ(RemoteNames(), std::vector<std::string>{"data.bin"});
}

// Through a jump host whose password is asked for: a file larger than the
// relay's backlog comes down and goes up byte for byte.
TEST_F(SFTPClientTest, ThroughAJumpHostFilesMoveExactly) {
    // A second sshd serves as the jump host.
    TSshdPeer jump;
    ::setenv("HOME", Files.Path().c_str(), 1); // no keys, no agent: the hop asks
    ::unsetenv("SSH_AUTH_SOCK");
    const std::string original = RandomBytes(3 * 1024 * 1024 + 7, 3);
    PutRemote("big.bin", original);
    auto client = MakeClient();
    // The hop has no password, so the client must ask through SecretPrompt.
    TJumpHop hop;
    hop.Host = "127.0.0.1";
    hop.Port = jump.Port();
    hop.Login = jump.User().Name;
    client->Jumps = {hop};
    int asked = 0;
    // Each question is counted, checked to be about the jump host's port and answered with that
    // account's password.
    client->SecretPrompt = [&](const TSecretQuestion& q) -> std::optional<TSecretAnswers> {
        ++asked;
        EXPECT_EQ(q.Port, jump.Port());
        return TSecretAnswers{jump.User().Password};
    };
    Connect(*client);
    EXPECT_EQ(asked, 1);
    auto [code, text] =
        Transfer([&] { client->Download(LocalPath("big.bin"), RemotePath("big.bin")); });
    ASSERT_EQ(code, 0) << text;
    // EXPECT_TRUE on == avoids printing megabytes of data when the comparison fails.
    EXPECT_TRUE(ReadBytes(LocalPath("big.bin")) == original);
    const std::string changed = RandomBytes(2 * 1024 * 1024, 4);
    WriteBytes(LocalPath("up.bin"), changed);
    std::tie(code, text) =
        Transfer([&] { client->Upload(LocalPath("up.bin"), RemotePath("big.bin")); });
    ASSERT_EQ(code, 0) << text;
    EXPECT_TRUE(ReadBytes(RemotePath("big.bin")) == changed);
}

TEST_F(SFTPClientTest, FailedConnectsReportCodeAndText) {
    TKeyHolder stranger;
    stranger.Generate(TKeyHolder::KeyEd25519);
    const int closedPort = korvane::testpeers::FreePort();
    // An extra server configured with MaxSessions 0, which permits login but no sessions. The
    // client must report ErrorProtocol.
    korvane::testpeers::TSshdPeer noSessions({"ed25519"}, false, "MaxSessions 0\n");
    struct TCase {
        std::string Name;
        std::function<void(TSFTPClient&)> Set;
        int Code;
    };
    const TCase cases[] = {
        {"wrong password", [](TSFTPClient& c) { c.Password = "wrong"; }, ErrorAuthentication},
        {"key not authorized",
         [&](TSFTPClient& c) {
             c.Authentication = 2;
             c.PrivateKey = stranger.KeyText();
         },
         ErrorAuthentication},
        {"key text unreadable",
         [](TSFTPClient& c) {
             c.Authentication = 2;
             c.PrivateKey = "not a key";
         },
         ErrorAuthentication},
        {"no key text", [](TSFTPClient& c) { c.Authentication = 2; }, ErrorInvalidArgument},
        {"unknown authentication kind", [](TSFTPClient& c) { c.Authentication = 4; },
         ErrorInvalidArgument},
        {"port out of range", [](TSFTPClient& c) { c.Port = 70000; }, ErrorInvalidArgument},
        {"host key not accepted", [](TSFTPClient& c) { c.HostKeyPrompt = nullptr; },
         ErrorHostKeyRefused},
        {"nothing listens", [&](TSFTPClient& c) { c.Port = closedPort; }, ErrorConnectionRefused},
        {"server refuses sessions", [&](TSFTPClient& c) { c.Port = noSessions.Port(); },
         ErrorProtocol},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto client = MakeClient();
        c.Set(*client);
        const auto [code, text] = ConnectResult(*client);
        EXPECT_EQ(code, c.Code) << text;
        EXPECT_FALSE(text.empty());
        // A failed connect must leave the client disconnected.
        EXPECT_EQ(client->State(), 0);
        // Without a connection a transfer fails at once, and asks nothing of the server.
        const auto [doneCode, doneText] =
            Transfer([&] { client->Download(LocalPath("x"), RemotePath("x")); });
        EXPECT_EQ(doneCode, ErrorNotConnected) << doneText;
    }
    // No login on the main sshd succeeded in any case. The no-sessions peer keeps its own log.
    EXPECT_EQ(Sshd.LogText().find("Accepted"), std::string::npos);
    // Failed connects never fire OnDisconnected.
    EXPECT_EQ(Events.Disconnected, 0);
}

TEST_F(SFTPClientTest, LargeFileBothWaysWithMonotoneProgress) {
    // 64 << 20 bytes is 64 MiB.
    const std::size_t size = 64u << 20;
    const std::string data = RandomBytes(size, 3);
    PutRemote("big.bin", data);
    auto client = MakeClient();
    Connect(*client);

    auto [code, text] =
        Transfer([&] { client->Download(LocalPath("big.bin"), RemotePath("big.bin")); });
    ASSERT_EQ(code, 0) << text;
    EXPECT_TRUE(ReadBytes(LocalPath("big.bin")) == data);
    ExpectMonotoneProgressTo(size);
    // A file this size must produce more than ten progress events.
    EXPECT_GT(Events.Progress.size(), 10u);

    // The remote file is removed first, so the upload must create it from the sent bytes alone.
    ASSERT_EQ(unlink(RemotePath("big.bin").c_str()), 0);
    std::tie(code, text) =
        Transfer([&] { client->Upload(LocalPath("big.bin"), RemotePath("big.bin")); });
    ASSERT_EQ(code, 0) << text;
    EXPECT_TRUE(ReadBytes(RemotePath("big.bin")) == data);
    ExpectMonotoneProgressTo(size);
}

// Above 32 KiB (reads) and 64 KiB (writes), transfers switch to the sizes the
// server allows (OpenSSH: up to 256 KiB less 1 KiB), and from 16 MiB on uploads
// share the file between two channels: every size at these edges goes up and
// comes back byte for byte.
TEST_F(SFTPClientTest, FilesAroundTheRequestSizesMoveExactly) {
    auto client = MakeClient();
    Connect(*client);
    // With these values, 7 * write + 64 KiB + 5 is 1849 KiB + 5 = 1893381 bytes: seven full write
    // requests, a 64 KiB piece and a short tail. split - 1 and split bracket the two-channel
    // threshold.
    constexpr std::size_t KiB = 1024, read = 128 * KiB, write = 255 * KiB, split = 16384 * KiB;
    for (const std::size_t size :
         {std::size_t(0), 32 * KiB, 32 * KiB + 1, 64 * KiB - 1, 64 * KiB, 64 * KiB + 1, read,
          read + 1, write - 1, write, write + 1, 4 * read + 1, 3 * write, 3 * write + 1,
          7 * write + 64 * KiB + 5, split - 1, split}) {
        SCOPED_TRACE(size);
        const std::string data = RandomBytes(size, unsigned(size));
        WriteBytes(LocalPath("up.bin"), data);
        // The count before the upload isolates the channels this upload opened.
        const std::size_t channels = SftpChannelsOpened();
        auto [code, text] =
            Transfer([&] { client->Upload(LocalPath("up.bin"), RemotePath("up.bin")); });
        ASSERT_EQ(code, 0) << text;
        EXPECT_TRUE(ReadBytes(RemotePath("up.bin")) == data);
        ExpectMonotoneProgressTo(size);
        // Exactly one extra SFTP channel must open when size ≥ split, and none below it.
        EXPECT_EQ(SftpChannelsOpened() - channels, size >= split ? 1u : 0u) << Sshd.LogText();

        std::tie(code, text) =
            Transfer([&] { client->Download(LocalPath("down.bin"), RemotePath("up.bin")); });
        ASSERT_EQ(code, 0) << text;
        EXPECT_TRUE(ReadBytes(LocalPath("down.bin")) == data);
        ExpectMonotoneProgressTo(size);
    }
    // Repeated uploads over up.bin leave no other name in the folder.
    EXPECT_EQ(RemoteNames(), std::vector<std::string>{"up.bin"});
}

TEST_F(SFTPClientTest, UploadKeepsPermissionsAndLinksAndReplacesInOneStep) {
    auto client = MakeClient();
    Connect(*client);
    WriteBytes(LocalPath("new"), "new content\r\n");
    // The local file is 0600, which a newly created remote file must copy.
    ASSERT_EQ(chmod(LocalPath("new").c_str(), 0600), 0);

    struct TCase {
        std::string Name;
        mode_t Mode;
    };
    // The modes include read-only 0444. The upload still replaces that file, because a new file is
    // renamed over it in a folder the account may write.
    for (const TCase& c : {TCase{"private", 0600}, TCase{"group", 0640}, TCase{"script", 0755},
                           TCase{"readonly", 0444}}) {
        SCOPED_TRACE(c.Name);
        PutRemote(c.Name, "old content", c.Mode);
        struct stat before {
        }, after{};
        ASSERT_EQ(stat(RemotePath(c.Name).c_str(), &before), 0);
        const auto [code, text] =
            Transfer([&] { client->Upload(LocalPath("new"), RemotePath(c.Name)); });
        ASSERT_EQ(code, 0) << text;
        ASSERT_EQ(stat(RemotePath(c.Name).c_str(), &after), 0);
        // The 07777 mask also compares setuid, setgid and sticky bits.
        EXPECT_EQ(after.st_mode & 07777, c.Mode);
        EXPECT_NE(after.st_ino, before.st_ino); // a new file renamed over the old one
        EXPECT_EQ(ReadBytes(RemotePath(c.Name)), "new content\r\n");
    }

    // Through a link the file it names is replaced and the link stays.
    PutRemote("target", "old", 0640);
    // The link is relative, naming "target" in the same remote folder.
    ASSERT_EQ(symlink("target", RemotePath("link").c_str()), 0);
    auto [code, text] = Transfer([&] { client->Upload(LocalPath("new"), RemotePath("link")); });
    ASSERT_EQ(code, 0) << text;
    EXPECT_TRUE(fs::is_symlink(RemotePath("link")));
    EXPECT_EQ(ReadBytes(RemotePath("target")), "new content\r\n");

    // A new file takes the local copy's permissions.
    std::tie(code, text) = Transfer([&] { client->Upload(LocalPath("new"), RemotePath("fresh")); });
    ASSERT_EQ(code, 0) << text;
    struct stat st {};
    ASSERT_EQ(stat(RemotePath("fresh").c_str(), &st), 0);
    // The fresh remote file carries the local copy's 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // No temporary file is left behind.
    EXPECT_EQ(RemoteNames(), (std::vector<std::string>{"fresh", "group", "link", "private",
                                                       "readonly", "script", "target"}));
}

// Each case must report its code and a message containing the expected words. The connection must
// stay up afterwards.
TEST_F(SFTPClientTest, FailedTransfersSayWhyAndLeaveFilesAlone) {
    auto client = MakeClient();
    Connect(*client);
    PutRemote("kept", "kept content");
    WriteBytes(LocalPath("local"), "local content");
    WriteBytes(LocalPath("existing"), "earlier download");
    struct TCase {
        std::string Name;
        bool Upload;
        std::string Local, Remote;
        int Code;
        std::string Says;
    };
    const TCase cases[] = {
        {"missing remote file", false, LocalPath("existing"), RemotePath("missing"),
         ErrorRemoteFile, "No such file"},
        {"remote folder", false, LocalPath("existing"), Remote, ErrorRemoteFile,
         "not a regular file"},
        {"local folder missing", false, LocalPath("no/such/file"), RemotePath("kept"),
         ErrorLocalFile, "No such file"},
        {"missing local file", true, LocalPath("missing"), RemotePath("kept"), ErrorLocalFile,
         "No such file"},
        {"remote folder missing", true, LocalPath("local"), RemotePath("no/such"), ErrorRemoteFile,
         "No such file"},
        {"over a folder", true, LocalPath("local"), Remote, ErrorRemoteFile, "not a regular file"},
        {"folder not writable", true, LocalPath("local"), "/kept", ErrorRemoteFile,
         "Permission denied"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto [code, text] = Transfer([&] {
            if (c.Upload)
                client->Upload(c.Local, c.Remote);
            else
                client->Download(c.Local, c.Remote);
        });
        EXPECT_EQ(code, c.Code) << text;
        EXPECT_NE(text.find(c.Says), std::string::npos) << text;
        EXPECT_NE(client->State(), 0);
    }
    // A failed download must not overwrite an earlier local file, and a failed upload must not
    // touch the remote one.
    EXPECT_EQ(ReadBytes(LocalPath("existing")), "earlier download");
    EXPECT_EQ(ReadBytes(RemotePath("kept")), "kept content");
    EXPECT_EQ(RemoteNames(), std::vector<std::string>{"kept"});
    // No failure in this test may close the connection.
    EXPECT_EQ(Events.Disconnected, 0);
}

TEST_F(SFTPClientTest, ServerDroppedMidUploadLeavesTheOldFile) {
    PutRemote("doc.txt", "the saved version");
    // 16 MiB equals the split size, so this upload uses two channels.
    WriteBytes(LocalPath("doc.txt"), RandomBytes(16u << 20, 4));
    // The server is stopped from inside the third progress event of the upload,
    // while the worker waits in the dispatcher: the upload is surely half done.
    std::atomic<int> postsLeft{-1};
    TDispatcher queued = Queue.Dispatcher();
    auto client = MakeClient([&](std::function<void()> event) {
        // The counter is decremented only while positive, so the server is stopped on the third
        // post after arming and never again.
        if (postsLeft > 0 && --postsLeft == 0) Sshd.Stop();
        queued(std::move(event));
    });
    Connect(*client);
    postsLeft = 3;
    const auto [code, text] =
        Transfer([&] { client->Upload(LocalPath("doc.txt"), RemotePath("doc.txt")); });
    // A dropped server must end the upload as ErrorConnectionLost and then fire OnDisconnected.
    EXPECT_EQ(code, ErrorConnectionLost) << text;
    // Zero here proves the third post happened, so the stop did hit the upload.
    EXPECT_EQ(postsLeft, 0);
    ASSERT_TRUE(Queue.PumpUntil([&] { return Events.Disconnected == 1; }, HangGuardMs));
    EXPECT_EQ(client->State(), 0);
    EXPECT_EQ(ReadBytes(RemotePath("doc.txt")), "the saved version");
    // The last reported position stays below 16 MiB, so the upload really was cut short.
    EXPECT_LT(Events.Progress.back().first, uint64_t(16u << 20));
}

TEST_F(SFTPClientTest, ServerGoneWhileIdleIsReported) {
    auto client = MakeClient();
    Connect(*client);
    // The server goes away with no transfer running. The client must notice by itself and fire
    // OnDisconnected.
    Sshd.Stop();
    ASSERT_TRUE(Queue.PumpUntil([&] { return Events.Disconnected == 1; }, HangGuardMs));
    EXPECT_EQ(client->State(), 0);
    const auto [code, text] = Transfer([&] { client->Upload(LocalPath("x"), RemotePath("x")); });
    EXPECT_EQ(code, ErrorNotConnected) << text;
}

TEST_F(SFTPClientTest, DisconnectDuringUploadCancelsCleanly) {
    PutRemote("doc.txt", "the saved version");
    WriteBytes(LocalPath("doc.txt"), RandomBytes(16u << 20, 5));
    // The dispatcher lambda is built before the client exists, so it reaches the client through
    // this pointer, set after construction.
    TSFTPClient* current = nullptr;
    std::atomic<int> postsLeft{-1};
    TDispatcher queued = Queue.Dispatcher();
    auto client = MakeClient([&](std::function<void()> event) {
        if (postsLeft > 0 && --postsLeft == 0) current->Disconnect();
        queued(std::move(event));
    });
    current = client.get();
    Connect(*client);
    postsLeft = 3;
    const auto [code, text] =
        Transfer([&] { client->Upload(LocalPath("doc.txt"), RemotePath("doc.txt")); });
    // A Disconnect during an upload ends it as ErrorCancelled, not as a lost connection.
    EXPECT_EQ(code, ErrorCancelled) << text;
    ASSERT_TRUE(Queue.PumpUntil([&] { return Events.Disconnected == 1; }, HangGuardMs));
    EXPECT_EQ(client->State(), 0);
    EXPECT_EQ(ReadBytes(RemotePath("doc.txt")), "the saved version");
    EXPECT_EQ(RemoteNames(), std::vector<std::string>{"doc.txt"}); // the partial upload was removed

    // A new Connect after the Disconnect works as before.
    Connect(*client);
    const auto [again, againText] =
        Transfer([&] { client->Download(LocalPath("copy"), RemotePath("doc.txt")); });
    EXPECT_EQ(again, 0) << againText;
}

TEST_F(SFTPClientTest, StampsTellWhetherTheServerFileChanged) {
    PutRemote("doc.txt", "version one");
    auto client = MakeClient();
    // Before any download the stamp is not valid.
    EXPECT_FALSE(client->LastDownloadStamp().Valid);
    Connect(*client);
    const auto [code, text] =
        Transfer([&] { client->Download(LocalPath("doc.txt"), RemotePath("doc.txt")); });
    ASSERT_EQ(code, 0) << text;
    const TSFTPClient::TRemoteStamp downloaded = client->LastDownloadStamp();

    // QueryStamp answers through a callback, which runs only when the queue is pumped. If no
    // answer comes, a default stamp is returned.
    auto query = [&](const std::string& path) {
        std::optional<TSFTPClient::TRemoteStamp> result;
        client->QueryStamp(path, [&](TSFTPClient::TRemoteStamp stamp) { result = stamp; });
        EXPECT_TRUE(Queue.PumpUntil([&] { return result.has_value(); }, HangGuardMs));
        return result.value_or(TSFTPClient::TRemoteStamp{});
    };
    TSFTPClient::TRemoteStamp now = query(RemotePath("doc.txt"));
    EXPECT_TRUE(now.Valid);
    EXPECT_EQ(now.Size, downloaded.Size);
    EXPECT_EQ(now.MTime, downloaded.MTime);

    // Same size, other time: a change all the same.
    PutRemote("doc.txt", "version two");
    // The first entry leaves the access time as it is. The second sets mtime 60 seconds later.
    // "version one" and "version two" are both 11 bytes, so only the time tells them apart.
    const timespec times[2] = {{0, UTIME_OMIT}, {downloaded.MTime + 60, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, RemotePath("doc.txt").c_str(), times, 0), 0);
    now = query(RemotePath("doc.txt"));
    EXPECT_EQ(now.Size, downloaded.Size);
    EXPECT_EQ(now.MTime, downloaded.MTime + 60);

    // A missing file gives a stamp that is not valid.
    EXPECT_FALSE(query(RemotePath("missing")).Valid);
    client->Disconnect();
    ASSERT_TRUE(Queue.PumpUntil([&] { return Events.Disconnected == 1; }, HangGuardMs));
    // After a disconnect, no stamp is valid.
    EXPECT_FALSE(query(RemotePath("doc.txt")).Valid);
}

} // namespace

namespace {

TEST_F(SFTPClientTest, ConnectEndsCleanlyWhenStoppedAtTheHostKeyQuestion) {
    // Disconnect while the question is open: OnDisconnected alone, no OnConnected.
    auto client = MakeClient();
    // The prompt reaches the client through this pointer to call Disconnect from inside the
    // question.
    TSFTPClient* current = client.get();
    client->HostKeyPrompt = [&](const THostKeyQuestion&) {
        current->Disconnect();
        return THostKeyAnswer::AcceptOnce;
    };
    client->Connect();
    ASSERT_TRUE(Queue.PumpUntil([&] { return Events.Disconnected == 1; }, HangGuardMs));
    // Anything still queued is run, so a late OnConnected would show up below.
    Queue.PumpPending();
    EXPECT_TRUE(Events.Connected.empty());
    EXPECT_EQ(client->State(), 0);

    // Destroyed while the question waits unanswered: no hang, and the late
    // question finds no client and is refused without calling the prompt.
    bool asked = false;
    // Counts posts from the doomed client. The first post is its host key question.
    std::atomic<int> posts{0};
    TDispatcher queued = Queue.Dispatcher();
    auto doomed = MakeClient([&](std::function<void()> event) {
        ++posts;
        queued(std::move(event));
    });
    doomed->HostKeyPrompt = [&](const THostKeyQuestion&) {
        asked = true;
        return THostKeyAnswer::AcceptOnce;
    };
    doomed->Connect();
    while (posts == 0) // the question is queued, the worker waits for its answer
        usleep(1000);
    // The client is destroyed while its worker waits for an answer to the queued question.
    doomed.reset();
    // The queued question now runs with no client behind it, so the prompt must not be called.
    Queue.PumpPending();
    EXPECT_FALSE(asked);
    // The only disconnect counted comes from the first client. The destroyed one delivered none.
    EXPECT_EQ(Events.Disconnected, 1); // the events of the destroyed client were dropped
    // Neither client ever logged in.
    EXPECT_EQ(Sshd.LogText().find("Accepted"), std::string::npos);
}

} // namespace
