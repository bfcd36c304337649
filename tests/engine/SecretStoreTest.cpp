// Saved passwords in the desktop keyring. The Keyring cases run against a real Secret
// Service (tests/engine/with-keyring: a private bus and gnome-keyring-daemon); the
// NoKeyring cases run where none answers: no bus, a bus that never replies, a locked
// keyring.
#include "engine/SecretStore.h"

#include "config/PasswordScrambler.h"
#include "config/SSHConnectionList.h"
#include "config/UserConfiguration.h"
#include "engine/SavedPasswords.h"
#include "tests/support/TempFolder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace korvane;
using namespace korvane::test;

namespace {

// Long enough for a keyring daemon on a loaded machine; only a silent bus waits it out.
constexpr auto CallTimeout = std::chrono::milliseconds(3000);
constexpr auto Quiet = std::chrono::seconds(60);

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What the keyring holds under kind and key, as its own command-line tool lists it.
std::string Listed(const std::string& kind, const std::string& key) {
    const std::string command = "secret-tool search --all kind " + kind + " key " + key + " 2>&1";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        ::pclose(p);
    }
    return out;
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

struct TKeyringFixture : ::testing::Test {
    TTempFolder Dir{"kv-keyring"};
    std::shared_ptr<ISecretStore> Store = CreateDesktopKeyring(CallTimeout, Quiet);
    TUserConfiguration Settings;
    std::shared_ptr<TSavedPasswords> Passwords = std::make_shared<TSavedPasswords>(Store, Settings);
    TSSHConnectionList List;
    std::string ConnIni = Dir.File("conn.ini");

    TKeyringFixture() { List.SetPasswordKeeper(Passwords); }

    std::shared_ptr<TSSHConnection> AddWeb(const std::string& password) {
        auto c = List.Item(List.Add());
        c->Name = "web";
        c->URL = "example.org";
        c->Port = 22;
        c->Login = "bob";
        c->Password = password;
        return c;
    }
    // A later start of the program: the file read again, nothing looked up yet.
    std::shared_ptr<TSSHConnection> Reread() {
        TSSHConnectionList again;
        again.LoadFromFile(ConnIni);
        return again.Item(0);
    }
};

using Keyring = TKeyringFixture;
using NoKeyring = TKeyringFixture;

} // namespace

TEST_F(Keyring, StoresLooksUpReplacesAndDeletes) {
    const std::string key = NewSecretKey();
    EXPECT_EQ(Store->Lookup("connection", key).Reach, TSecretReach::Missing);
    TSecretItem item{"connection", key, "Korvane: web", "web", "example.org", "bob", 22};
    ASSERT_TRUE(Store->Store(item, "p\xc3\xa4ss word"));
    TSecretLookup found = Store->Lookup("connection", key);
    EXPECT_EQ(found.Reach, TSecretReach::Found);
    EXPECT_EQ(found.Secret, "p\xc3\xa4ss word");
    // A renamed entry is stored again under its key: one item, with the new name.
    item.Name = "web2";
    ASSERT_TRUE(Store->Store(item, "new"));
    const std::string listed = Listed("connection", key);
    EXPECT_EQ(Count(listed, "attribute.key = " + key), 1) << listed;
    EXPECT_NE(listed.find("attribute.name = web2"), std::string::npos) << listed;
    EXPECT_EQ(Store->Lookup("connection", key).Secret, "new");
    // Another kind with the same key is another item.
    EXPECT_EQ(Store->Lookup("proxy", key).Reach, TSecretReach::Missing);
    EXPECT_TRUE(Store->Delete("connection", key));
    EXPECT_EQ(Store->Lookup("connection", key).Reach, TSecretReach::Missing);
    EXPECT_TRUE(Store->Delete("connection", key)); // nothing left to delete is no failure
}

TEST_F(Keyring, ConnIniKeepsAMarkerAndAnEmptyPasswd) {
    auto web = AddWeb("hunter2");
    List.SaveToFile(ConnIni);
    ASSERT_FALSE(web->PasswordKey.empty());
    const std::string text = ReadAll(ConnIni);
    EXPECT_NE(text.find("Passwd=\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nPasswordInKeyring=" + web->PasswordKey + "\r\n\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find(TCipher().Scramble("hunter2")), std::string::npos);

    auto read = Reread();
    EXPECT_EQ(read->PasswordKey, web->PasswordKey);
    EXPECT_EQ(read->Password, ""); // looked up only when the connection opens
    ASSERT_TRUE(Passwords->LookUpConnection(*read));
    EXPECT_EQ(read->Password, "hunter2");

    // An older version reads the same file: no password, and nothing breaks.
    TSSHConnectionList old;
    old.LoadFromText(text);
    EXPECT_EQ(old.Count(), 1);
}

TEST_F(Keyring, RenameDeleteAndUnsavedPasswordsFollowTheEntry) {
    auto web = AddWeb("hunter2");
    List.SaveToFile(ConnIni);
    const std::string key = web->PasswordKey;

    // After a restart, renaming an entry whose password was read moves the item.
    auto read = Reread();
    ASSERT_TRUE(Passwords->LookUpConnection(*read));
    List.SetItem(0, read);
    read->Name = "renamed";
    List.SaveToFile(ConnIni);
    EXPECT_EQ(read->PasswordKey, key);
    std::string listed = Listed("connection", key);
    EXPECT_EQ(Count(listed, "attribute.key = " + key), 1) << listed;
    EXPECT_NE(listed.find("attribute.name = renamed"), std::string::npos) << listed;

    // An entry saved again without looking its password up keeps it where it is.
    auto untouched = Reread();
    List.SetItem(0, untouched);
    List.SaveToFile(ConnIni);
    EXPECT_NE(ReadAll(ConnIni).find("PasswordInKeyring=" + key), std::string::npos);
    EXPECT_EQ(Store->Lookup("connection", key).Secret, "hunter2");

    // "Save password" unticked at the login prompt: gone from the keyring and the file.
    untouched->SavePassword = false;
    List.SaveToFile(ConnIni);
    EXPECT_EQ(Store->Lookup("connection", key).Reach, TSecretReach::Missing);
    EXPECT_EQ(ReadAll(ConnIni).find("PasswordInKeyring"), std::string::npos);

    // A deleted entry takes its password along.
    auto other = AddWeb("second");
    List.SaveToFile(ConnIni);
    const std::string otherKey = other->PasswordKey;
    ASSERT_EQ(Store->Lookup("connection", otherKey).Secret, "second");
    Passwords->Forget(*other);
    EXPECT_EQ(Store->Lookup("connection", otherKey).Reach, TSecretReach::Missing);
}

TEST_F(Keyring, OldScrambledFileMovesIntoTheKeyringOnSave) {
    const std::string old = "[Connection]\r\n\r\nName=old\r\nURL=h\r\nLogin=bob\r\nPasswd=" +
                            TCipher().Scramble("hunter2") + "\r\n\r\n";
    List.LoadFromText(old);
    EXPECT_EQ(List.Item(0)->Password, "hunter2");
    List.SaveToFile(ConnIni);
    const std::string key = List.Item(0)->PasswordKey;
    ASSERT_FALSE(key.empty());
    EXPECT_NE(ReadAll(ConnIni).find("Passwd=\r\n"), std::string::npos);
    EXPECT_EQ(Store->Lookup("connection", key).Secret, "hunter2");

    // Turned off: the password goes back into the file, scrambled, and leaves the keyring
    // (read first when it was not looked up yet).
    auto read = Reread();
    List.SetItem(0, read);
    Settings.UseKeyring = false;
    List.SaveToFile(ConnIni);
    EXPECT_NE(ReadAll(ConnIni).find("Passwd=" + TCipher().Scramble("hunter2") + "\r\n"),
              std::string::npos);
    EXPECT_EQ(ReadAll(ConnIni).find("PasswordInKeyring"), std::string::npos);
    EXPECT_EQ(Store->Lookup("connection", key).Reach, TSecretReach::Missing);
}

TEST_F(Keyring, ProxyPasswordLeavesSettingsIni) {
    Settings.SetPasswordKeeper(Passwords);
    Settings.Proxy_type = 2;
    Settings.ProxyHostname = "proxy.example";
    Settings.ProxyPort = 1080;
    Settings.ProxyLogin = "carol";
    Settings.ProxyPassword = "pr0xy";
    const std::string path = Dir.File("settings.ini");
    Settings.SaveToFile(path);
    const std::string text = ReadAll(path);
    EXPECT_NE(text.find("\r\nPassword=\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("pr0xy"), std::string::npos) << text;
    EXPECT_NE(text.find("PasswordInKeyring=" + Settings.ProxyPasswordKey + "\r\n"),
              std::string::npos);

    TUserConfiguration read;
    read.LoadFromFile(path);
    EXPECT_EQ(read.ProxyPassword, "");
    ASSERT_TRUE(Passwords->LookUpProxy(read));
    EXPECT_EQ(read.ProxyPassword, "pr0xy");
    Passwords->ForgetProxy(read);
    EXPECT_TRUE(read.ProxyPasswordKey.empty());
    EXPECT_EQ(Store->Lookup("proxy", Settings.ProxyPasswordKey).Reach, TSecretReach::Missing);
}

// Where no keyring answers, conn.ini is written exactly as without one, and a password
// said to be in the keyring is not lost: its marker stays for a later start. Run once per
// way of failing (tests/engine/CMakeLists.txt): no bus, a locked keyring, and with
// KORVANE_TEST_SILENT_BUS set a bus that takes the connection and never says a word.
TEST_F(NoKeyring, FilesStayAsTheyWereAndMarkersSurvive) {
    TTempFolder sockets{"kv-bus"};
    const int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (std::getenv("KORVANE_TEST_SILENT_BUS")) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sockets.File("bus").c_str());
        ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(::listen(silent, 8), 0);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + sockets.File("bus")).c_str(), 1);
    }
    List.LoadFromText(
        "[Connection]\r\n\r\nName=a\r\nLogin=bob\r\nPasswd=" + TCipher().Scramble("hunter2") +
        "\r\n\r\n[Connection]\r\n\r\n" + "Name=b\r\nPasswd=\r\nPasswordInKeyring=0123abcd\r\n\r\n");
    const std::string plain = List.ToText();
    // A locked keyring may answer "no such item"; nothing else answers at all.
    EXPECT_NE(Store->Lookup("connection", "0123abcd").Reach, TSecretReach::Found);
    EXPECT_FALSE(Passwords->LookUpConnection(*List.Item(1)));
    EXPECT_EQ(List.Item(1)->Password, "");
    List.SaveToFile(ConnIni);
    EXPECT_EQ(ReadAll(ConnIni), plain);
    EXPECT_TRUE(List.Item(0)->PasswordKey.empty());
    EXPECT_EQ(List.Item(1)->PasswordKey, "0123abcd");
    ::close(silent);
}
