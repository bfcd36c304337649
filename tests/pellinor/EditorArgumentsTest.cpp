// The command line and the secrets on standard input.
#include "pellinor/EditorArguments.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace korvane {
namespace {

// The positions are: login kind, host, folder, file, login, port, argument 7, fallback login and
// argument 9. The remote path is the folder and the file joined as given. With kind 0 (password
// login), arguments 7 and 9 are the two passwords.
TEST(EditorArguments, PasswordAndKeyLogin) {
    auto pw = ParseEditorArguments(
        {"0", "host.example", "/home/user/", "notes.txt", "alice", "2222", "pw one", "bob", ""});
    ASSERT_EQ(pw.Error, "");
    EXPECT_TRUE(pw.Values.PasswordLogin());
    EXPECT_EQ(pw.Values.Host, "host.example");
    EXPECT_EQ(pw.Values.RemotePath(), "/home/user/notes.txt");
    EXPECT_EQ(pw.Values.Login, "alice");
    EXPECT_EQ(pw.Values.Port, 2222);
    EXPECT_EQ(pw.Values.Password, "pw one");
    EXPECT_EQ(pw.Values.FallbackLogin, "bob");
    EXPECT_EQ(pw.Values.FallbackPassword, "");
    EXPECT_EQ(pw.Values.KeyFile, "");

    // A key path keeps its blanks; quotes around it, as a Windows-style caller writes them, go.
    for (const char* path : {"/keys/my key.pk", "\"/keys/my key.pk\""}) {
        // With kind 1 (key login), argument 7 is the key file and argument 9 its passphrase, so
        // both password fields stay empty.
        auto key = ParseEditorArguments({"1", "h", "/", "f", "u", "22", path, "u2", "phrase"});
        ASSERT_EQ(key.Error, "");
        EXPECT_FALSE(key.Values.PasswordLogin());
        EXPECT_EQ(key.Values.KeyFile, "/keys/my key.pk");
        EXPECT_EQ(key.Values.KeyPassphrase, "phrase");
        EXPECT_EQ(key.Values.Password, "");
        EXPECT_EQ(key.Values.FallbackPassword, "");
    }
}

TEST(EditorArguments, WholeNumbersAndMissingValues) {
    struct Case {
        std::vector<std::string> Args;
        std::string Error;
    };
    // An absent position reads as an empty string, so a missing port fails like a non-number with
    // ''. A trailing non-digit such as in "22a" also fails, while positions 7 to 9 may be left
    // out.
    const Case cases[] = {
        {{"0", "h"}, "'' is not a valid integer value"}, // the sixth is missing
        {{"x", "h", "/", "f", "u", "22"}, "'x' is not a valid integer value"},
        {{"0", "h", "/", "f", "u", "22a"}, "'22a' is not a valid integer value"},
        {{"0", "h", "/", "f", "u", "22"}, ""}, // 7 to 9 may be missing
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseEditorArguments(c.Args).Error, c.Error);
}

// Options may stand anywhere among the positions, and one that takes a value consumes the argument
// after it. Everything else stays positional in its order, empty strings included.
TEST(EditorArguments, OptionsAreTakenOutOfThePositions) {
    auto line = SplitCommandLine({"--secrets-stdin", "0", "--config-dir", "/cfg", "--encoding",
                                  "KOI8-R", "h", "", "--help"});
    EXPECT_TRUE(line.SecretsOnStdin);
    EXPECT_EQ(line.Encoding, "KOI8-R");
    EXPECT_TRUE(line.Help);
    EXPECT_EQ(line.ConfigDir.value_or(""), "/cfg");
    EXPECT_EQ(line.Positional, (std::vector<std::string>{"0", "h", ""})); // empty values survive

    EXPECT_FALSE(line.Version);
    EXPECT_TRUE(SplitCommandLine({"0", "h", "--version"}).Version);
    EXPECT_EQ(SplitCommandLine({"--jump", "ops@gate:2022", "0", "h"}).JumpHosts, "ops@gate:2022");
    // After "--" every argument is positional, so a "--jump" there sets no jump hosts.
    EXPECT_EQ(SplitCommandLine({"--", "--jump", "x"}).JumpHosts, ""); // a value after "--"

    // Options before "--" still take effect, and the same spellings after it are plain positions.
    auto ended =
        SplitCommandLine({"--secrets-stdin", "--", "0", "--help", "--version", "--secrets-stdin"});
    EXPECT_TRUE(ended.SecretsOnStdin);
    EXPECT_FALSE(ended.Help);
    EXPECT_FALSE(ended.Version);
    EXPECT_EQ(ended.Positional,
              (std::vector<std::string>{"0", "--help", "--version", "--secrets-stdin"}));
}

// Secrets are netstring-like records of the form "length:bytes,". Exactly two records are needed
// and nothing may follow them, with each record's length at most kMaxSecretLength. The first
// record becomes Argument7 and the second Argument9.
TEST(EditorSecrets, Records) {
    struct Case {
        std::string Text;
        bool Valid;
        std::string Seven, Nine;
    };
    // The length counts raw bytes, so commas, colons and newlines inside a record are data. A
    // length one over kMaxSecretLength rejects the whole text.
    const Case cases[] = {
        {"6:secret,0:,", true, "secret", ""},
        {"0:,4:a,:\n,", true, "", "a,:\n"}, // any bytes inside a record
        {SecretRecord(std::string(kMaxSecretLength, 'x')) + "0:,", true,
         std::string(kMaxSecretLength, 'x'), ""},
        {SecretRecord(std::string(kMaxSecretLength + 1, 'x')) + "0:,", false, "", ""},
        {"6:secret,", false, "", ""},    // one record only
        {"6:secret;0:,", false, "", ""}, // wrong terminator
        {"7:secret,0:,", false, "", ""}, // length does not match
        {":x,0:,", false, "", ""},
        {"1:a,1:b,extra", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        auto s = ParseSecrets(c.Text);
        EXPECT_EQ(s.has_value(), c.Valid) << c.Text.substr(0, 20);
        // Values are compared only where the text is expected to parse.
        if (s && c.Valid) {
            EXPECT_EQ(s->Argument7, c.Seven);
            EXPECT_EQ(s->Argument9, c.Nine);
        }
    }
}

// ReadSecrets must read no further than the second record's comma. The test checks this by finding
// all 4 bytes of TAIL still in the pipe afterwards.
TEST(EditorSecrets, ReadStopsAfterTheSecondRecordAndApplies) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string written = "3:p w,2:x9,TAIL";
    ASSERT_EQ(::write(fds[1], written.data(), written.size()),
              static_cast<ssize_t>(written.size()));
    ::close(fds[1]);
    auto s = ReadSecrets(fds[0]);
    ASSERT_TRUE(s.has_value());
    char rest[8] = {};
    EXPECT_EQ(::read(fds[0], rest, sizeof rest), 4); // nothing past the records was taken
    ::close(fds[0]);

    // With password login the two records fill Password and FallbackPassword. With key login (kind
    // 2), argument 7 keeps the key file from the command line and only the second record is used,
    // as the passphrase.
    auto pw = ParseEditorArguments({"0", "h", "/", "f", "u", "22", "", "u2", ""}).Values;
    ApplySecrets(pw, *s);
    EXPECT_EQ(pw.Password, "p w");
    EXPECT_EQ(pw.FallbackPassword, "x9");
    auto key = ParseEditorArguments({"2", "h", "/", "f", "u", "22", "/k", "u2", ""}).Values;
    ApplySecrets(key, *s);
    EXPECT_EQ(key.KeyFile, "/k"); // argument 7 stays the key file
    EXPECT_EQ(key.KeyPassphrase, "x9");

    // A pipe closed early is an error, not a blocked start.
    ASSERT_EQ(::pipe(fds), 0);
    // An incomplete record followed by end of file gives no value instead of waiting for more
    // input.
    ASSERT_EQ(::write(fds[1], "3:ab", 4), 4);
    ::close(fds[1]);
    EXPECT_FALSE(ReadSecrets(fds[0]).has_value());
    ::close(fds[0]);
}

} // namespace
} // namespace korvane
