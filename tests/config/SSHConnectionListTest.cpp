/*
 * Tests TSSHConnectionList, which holds connections as shared records and writes them as text
 * blocks. Each block opens with a "[Connection]" line and is made of CRLF-ended "Key=Value" lines.
 * ToText and SaveToFile write the blocks and scramble saved passwords into "Passwd=" with TCipher.
 * LoadFromText and LoadFromFile replace the list with what they read, also accept plain
 * "Password=" lines, and turn credentials that are not UTF-8 from Latin-1 into UTF-8. Saved files
 * get mode 0600, and file errors throw TFileError, with a failed load leaving the list as it was.
 */
#include "config/SSHConnectionList.h"

#include "config/AtomicFile.h"
#include "config/PasswordScrambler.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;

namespace {

// Joins every compared field with "|" so one EXPECT_EQ shows the whole record, and a mismatch
// points at the field that differs.
std::string Fields(const TSSHConnection& c) {
    return c.Name + "|" + c.URL + "|" + std::to_string(c.Port) + "|" + std::to_string(c.Protocol) +
           "|" + std::to_string(c.AuthType) + "|" + c.PrivateKeyFile + "|" + c.PrivateKeyProtected +
           "|" + c.KeyPassword + "|" + c.Login + "|" + c.Password + "|" +
           (c.SavePassword ? "save" : "nosave") + "|" + std::to_string(c.TerminalType) + "|" +
           c.StaticPrompt + "|" + std::to_string(c.PromptKind) + "|" + c.Encoding + "|" +
           std::to_string(c.KeepAliveSeconds) + "|" + c.JumpHost + "|" + c.Environment + "|" +
           c.Tunnels + "|" + c.PasswordKey + "|" + std::to_string(c.ForwardAgent) + "|" +
           std::to_string(c.ForwardX11);
}

} // namespace

TEST(SSHConnectionList, WritesTheBlockLayout) {
    TSSHConnectionList list;
    auto c = list.Item(list.Add());
    c->Name = "web";
    c->URL = "example.org";
    c->Port = 22;
    c->Protocol = 3;
    c->Login = "bob";
    c->Password = "secret";
    c->PrivateKeyProtected = "no";
    c->Encoding = "KOI8-R";
    // Keys come in a fixed order between a blank line after the header and one after the block.
    // Unset fields are written with their defaults, such as KeepAlive=30 and the default
    // StaticPrompt. No key appears for Environment, Tunnels or the forwarding flags left unset,
    // and the password appears only scrambled, matching the pinned cipher text for "secret".
    EXPECT_EQ(
        list.ToText(),
        "[Connection]\r\n\r\nName=web\r\nURL=example.org\r\nPort=22\r\nProtocol=3\r\nAuthType=0\r\n"
        "Login=bob\r\nPasswd=E94xzw0uTMJaBzXu\r\nPrivateKeyFile=\r\nPrivateKeyProtected=no\r\n"
        "TerminalType=0\r\nPromptKind=1\r\nStaticPrompt=[\\$%#>] $\r\nEncoding=KOI8-R\r\n"
        "KeepAlive=30\r\nJumpHost=\r\n\r\n");
    // An empty list writes nothing, not even a header.
    EXPECT_EQ(TSSHConnectionList().ToText(), "");
}

// Three records: one with every field set, one whose password is not to be saved, and one left at
// its defaults.
TEST(SSHConnectionList, RoundTripsThroughTheFile) {
    TTempFolder dir;
    TSSHConnectionList list;
    auto full = list.Item(list.Add());
    full->Name = "Name with = sign";
    full->URL = "10.0.0.1";
    full->Port = 2222;
    full->Protocol = 4;
    full->AuthType = 1;
    full->PrivateKeyFile = "/home/u/keys/id.pk";
    full->PrivateKeyProtected = "yes";
    full->KeyPassword = "kp";
    full->Login = "root";
    full->Password = "p\xc3\xa4=ss word\x01";
    full->TerminalType = 0;
    full->StaticPrompt = "^[a-z]+@host:.*\\$ =$";
    full->PromptKind = 0;
    full->KeepAliveSeconds = 0;
    full->JumpHost = "ops@gate:2022,bastion";
    full->Encoding = "GBK";
    full->Environment = "LANG=zh_CN.GBK EDITOR=\"vim -u x\"";
    full->Tunnels = "L:127.0.0.1:8080:db.internal:5432;D:[::1]:1080";
    full->ForwardAgent = 1;
    full->ForwardX11 = 1;
    auto nosave = list.Item(list.Add());
    nosave->Password = "typed at the prompt";
    nosave->SavePassword = false;
    nosave->TerminalType = 1; // xterm-256color
    list.Add();

    list.SaveToFile(dir.File("conn.ini"));
    EXPECT_EQ(ModeOf(dir.File("conn.ini")), 0600u);
    std::string text;
    ASSERT_TRUE(ReadWholeFile(dir.File("conn.ini"), text));
    // The file holds no plain "Password=" key and no trace of the password marked not to be saved.
    EXPECT_EQ(text.find("\nPassword="), std::string::npos);
    EXPECT_EQ(text.find("typed"), std::string::npos);

    TSSHConnectionList back;
    back.LoadFromFile(dir.File("conn.ini"));
    ASSERT_EQ(back.Count(), 3);
    TSSHConnection want = *full;
    // KeyPassword is not written, so it reads back empty.
    want.KeyPassword = "";
    EXPECT_EQ(Fields(*back.Item(0)), Fields(want));
    want = *nosave;
    // The password that was not saved reads back empty, and SavePassword reads back as true.
    want.Password = "";
    want.SavePassword = true;
    EXPECT_EQ(Fields(*back.Item(1)), Fields(want));
    EXPECT_EQ(Fields(*back.Item(2)), Fields(TSSHConnection()));
}

// Each file's records, as fields; the rest of a record is default.
TEST(SSHConnectionList, ReaderRules) {
    TSSHConnection named;
    named.Name = "only";
    TSSHConnection plain;
    plain.Password = "plain pw";
    TSSHConnection port;
    port.Login = "after";
    TSSHConnection later;
    later.Password = "second";
    TSSHConnection lf;
    lf.URL = "h";
    lf.Port = 23;
    TSSHConnection off;
    off.KeepAliveSeconds = 0;
    TSSHConnection values;
    values.Name = "a=b";
    values.StaticPrompt = "x=y ";
    values.Password = "";
    // Bad numbers such as "2x2", an empty Protocol or "KeepAlive=soon" leave the default, and the
    // keys after them are still read. Lines before the first header are dropped, and a later
    // Password overrides an earlier Passwd. Key names must match case exactly, so "port=99" is
    // skipped. LF endings and a last line without one are read. A value runs from the first "=" to
    // the line end with trailing spaces kept, and a Passwd that unscrambles to nothing gives an
    // empty password.
    const std::pair<std::string, std::vector<TSSHConnection>> cases[] = {
        {"[Connection]\r\nName=only\r\n", {named}},
        {"[Connection]\r\nPassword=plain pw\r\n", {plain}},
        {"[Connection]\r\nPort=2x2\r\nProtocol=\r\nLogin=after\r\n", {port}},
        {"Name=orphan\r\nPort=1\r\n[Connection]\r\nName=only\r\n", {named}},
        {"[Connection]\r\nPasswd=" + TCipher().Scramble("first") + "\r\nPassword=second\r\n",
         {later}},
        {"[Connection]\nURL=h\nport=99\nPort=23", {lf}},
        {"[Connection]\r\nName=a=b\r\nStaticPrompt=x=y \r\nPasswd=QQ==\r\n", {values}},
        {"[Connection]\r\nKeepAlive=0\r\n[Connection]\r\nKeepAlive=soon\r\n",
         {off, TSSHConnection()}},
        {"[connection]\r\n[Connection] \r\nName=x\r\n", {}},
        {"", {}},
    };
    for (const auto& [file, records] : cases) {
        TSSHConnectionList list;
        // The record added first must be gone after loading, so a load replaces the list rather
        // than adding to it; an empty file, or one with no exact "[Connection]" header, leaves the
        // list empty.
        list.Add();
        list.LoadFromText(file);
        ASSERT_EQ(list.Count(), static_cast<int>(records.size())) << file;
        for (int i = 0; i < list.Count(); ++i)
            EXPECT_EQ(Fields(*list.Item(i)), Fields(records[i])) << file;
    }
}

// A password in the keyring: "Passwd=" stays empty (older versions see no password) and
// the marker comes after every other key; without "Save password" neither is written.
TEST(SSHConnectionList, KeyringMarker) {
    const std::string scrambled = "Passwd=" + TCipher().Scramble("pw") + "\r\n";
    const struct {
        std::string Key;
        bool Save;
        std::string Passwd, Marker;
    } cases[] = {
        {"", true, scrambled, ""},
        {"k1", true, "Passwd=\r\n", "JumpHost=\r\nPasswordInKeyring=k1\r\n\r\n"},
        {"k1", false, "Passwd=\r\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Key + (c.Save ? " save" : " no save"));
        TSSHConnectionList list;
        auto r = list.Item(list.Add());
        r->Password = "pw";
        r->PasswordKey = c.Key;
        r->SavePassword = c.Save;
        const std::string text = list.ToText();
        EXPECT_NE(text.find(c.Passwd), std::string::npos) << text;
        EXPECT_EQ(text.find("PasswordInKeyring") != std::string::npos, !c.Marker.empty());
        if (!c.Marker.empty()) EXPECT_NE(text.find(c.Marker), std::string::npos) << text;
        list.LoadFromText(text);
        // Reading back restores PasswordKey only when the marker was written.
        EXPECT_EQ(list.Item(0)->PasswordKey, c.Save ? c.Key : "");
    }
}

TEST(SSHConnectionList, PlainPasswordIsRewrittenScrambled) {
    TSSHConnectionList list;
    // A plain "Password=" line read from an older file is written back only in scrambled form.
    list.LoadFromText("[Connection]\r\nPassword=hunter2\r\n");
    std::string text = list.ToText();
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    EXPECT_NE(text.find("Passwd=" + TCipher().Scramble("hunter2") + "\r\n"), std::string::npos);
}

TEST(SSHConnectionList, EntriesAreSharedRecordsAddressedByIndex) {
    TSSHConnectionList list;
    for (const char* name : {"a", "b", "c"})
        list.Item(list.Add())->Name = name;
    // Item hands out a shared_ptr, so a caller that holds a record keeps it alive after Delete
    // drops it from the list and the records after it move down one index.
    std::shared_ptr<TSSHConnection> panel = list.Item(0);
    list.Delete(0);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Item(0)->Name, "b");
    EXPECT_EQ(list.Item(1)->Name, "c");
    EXPECT_EQ(panel->Name, "a"); // the panel's record outlives its removal
    // Delete ignores an index out of range, and Item returns nullptr for one.
    list.Delete(5);
    list.Delete(-1);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Item(2), nullptr);
    EXPECT_EQ(list.Item(-1), nullptr);

    panel->Login = "typed";
    // SetItem stores the given pointer itself, while CreateCopy makes a separate record whose
    // changes do not reach the original.
    list.SetItem(1, panel);
    EXPECT_EQ(list.Item(1).get(), panel.get());
    auto copy = TSSHConnection::CreateCopy(*panel);
    copy->Login = "other";
    EXPECT_EQ(panel->Login, "typed");
}

TEST(SSHConnectionList, MissingOrUnreadableFileKeepsTheList) {
    TTempFolder dir;
    TSSHConnectionList list;
    list.Item(list.Add())->Name = "kept";
    // A missing file is not an error and leaves the list as it was; a path that is a folder throws
    // TFileError and also leaves the list as it was.
    list.LoadFromFile(dir.File("conn.ini"));
    ASSERT_EQ(list.Count(), 1);
    std::filesystem::create_directory(dir.File("folder.ini"));
    EXPECT_THROW(list.LoadFromFile(dir.File("folder.ini")), TFileError);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Item(0)->Name, "kept");

    // Saving over an existing file with mode 0644 leaves it at 0600, and a path inside a folder
    // that does not exist throws.
    WriteRaw(dir.File("conn.ini"), "old");
    ::chmod(dir.File("conn.ini").c_str(), 0644);
    list.SaveToFile(dir.File("conn.ini"));
    EXPECT_EQ(ModeOf(dir.File("conn.ini")), 0600u);
    EXPECT_THROW(list.SaveToFile(dir.File("no/such/conn.ini")), TFileError);
}

// Credentials are UTF-8. Older versions wrote the login prompt's answers in Latin-1: those
// read as the same characters in UTF-8, while UTF-8 is kept byte for byte.
TEST(SSHConnectionList, CredentialsReadAsUtf8FromOldAndNewFiles) {
    TCipher cipher;
    const struct {
        std::string Login, Passwd, WantLogin, WantPassword;
    } cases[] = {
        {"jos\xE9", cipher.Scramble("p\xE4ss\xFF"), "jos\xC3\xA9", "p\xC3\xA4ss\xC3\xBF"},
        {"jos\xC3\xA9", cipher.Scramble("\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C"),
         "jos\xC3\xA9", "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C"},
        // Overlong and surrogate forms are not UTF-8: read as Latin-1.
        {"\xC0\x80", cipher.Scramble("\xED\xA0\x80"), "\xC3\x80\xC2\x80",
         "\xC3\xAD\xC2\xA0\xC2\x80"},
        {"plain", cipher.Scramble("\xF0\x9F\x94\x91"), "plain", "\xF0\x9F\x94\x91"},
    };
    for (const auto& c : cases) {
        TSSHConnectionList list;
        // Each case feeds in a Login and a Passwd: bytes that form valid UTF-8 are kept, and
        // otherwise each byte is read as Latin-1 and turned into its UTF-8 form, so a byte at or
        // above 0x80 becomes two.
        list.LoadFromText("[Connection]\r\nLogin=" + c.Login + "\r\nPasswd=" + c.Passwd + "\r\n");
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.Item(0)->Login, c.WantLogin);
        EXPECT_EQ(list.Item(0)->Password, c.WantPassword);
        // Saved as UTF-8, read back unchanged.
        TSSHConnectionList again;
        // Writing the converted record and reading it again must change nothing, since it is now
        // UTF-8.
        again.LoadFromText(list.ToText());
        EXPECT_EQ(Fields(*again.Item(0)), Fields(*list.Item(0)));
    }
    TSSHConnectionList plain;
    // A plain "Password=" value gets the same conversion as a scrambled one.
    plain.LoadFromText("[Connection]\r\nPassword=gr\xFC\xDF\r\n");
    EXPECT_EQ(plain.Item(0)->Password, "gr\xC3\xBC\xC3\x9F");
}
