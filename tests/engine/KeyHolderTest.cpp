// Key holder: generated keys survive a save and reload, their public forms are
// read by OpenSSH's own tools, and every failing load says why.
#include "engine/KeyHolder.h"

#include "tests/support/TempFolder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;
using korvane::TKeyError;
using korvane::TKeyHolder;

namespace {

// Each test gets its own temp folder; Path names a file inside it.
class KeyHolderTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return Dir.File(name); }

    static void WriteText(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    // Runs a command of fixed words on paths of our own temp folder; returns its
    // standard output, or "exit N" when it fails.
    static std::string Run(const std::string& command) {
        // Standard error is discarded. All output is read before pclose. A failing command gives
        // "exit N", which never equals a key line, so comparisons fail and show the code.
        FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
        std::string out;
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
            out.append(buf, n);
        const int status = pclose(pipe);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return "exit " + std::to_string(WEXITSTATUS(status));
        return out;
    }

    // Returns the TKeyError message, or "no error" when the load succeeds. Other exception types
    // are not caught.
    static std::string LoadError(TKeyHolder& holder, const std::string& file,
                                 const std::string& password) {
        try {
            holder.LoadKey(file, password);
        } catch (const TKeyError& e) {
            return e.what();
        }
        return "no error";
    }

    korvane::test::TTempFolder Dir;
};

struct TTypeCase {
    int KeyType;
    int Bits;
    std::string OpenSSHName;
    std::string KeygenLabel; // how `ssh-keygen -l` names the type
};

// For RSA, KeygenLabel matches the leading bit count. For the others it matches the type name.
// Bits 0 means SetKeyLength is never called.
const TTypeCase TypeCases[] = {
    {TKeyHolder::KeyRSA, 0, "ssh-rsa", "3072 SHA256:"}, // 0: the default length
    {TKeyHolder::KeyRSA, 2048, "ssh-rsa", "2048 SHA256:"},
    {TKeyHolder::KeyECDSA, 0, "ecdsa-sha2-nistp256", "(ECDSA)"},
    {TKeyHolder::KeyEd25519, 0, "ssh-ed25519", "(ED25519)"},
};

TEST_F(KeyHolderTest, GeneratedKeysRoundTripAndOpenSSHReadsTheirPublicForms) {
    for (const TTypeCase& c : TypeCases) {
        SCOPED_TRACE(c.OpenSSHName + " " + std::to_string(c.Bits));
        TKeyHolder holder;
        EXPECT_FALSE(holder.HasKey());
        if (c.Bits) holder.SetKeyLength(c.Bits);
        holder.Generate(c.KeyType);
        ASSERT_TRUE(holder.HasKey());
        const std::string line = holder.OpenSSHPublicKey();
        // The public line must start with the type name and a space, and it must be one line.
        EXPECT_EQ(line.rfind(c.OpenSSHName + " ", 0), 0u) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos);

        const std::string pub = Path("key.pub");
        WriteText(pub, line);
        const std::string listed = Run("ssh-keygen -l -f " + pub);
        EXPECT_NE(listed.find(c.KeygenLabel), std::string::npos) << listed;
        // Labels that start with "(" are ECDSA and Ed25519, whose listing must also show 256 bits.
        if (c.KeygenLabel.rfind("(", 0) == 0) {
            EXPECT_NE(listed.find("256 SHA256:"), std::string::npos) << listed;
        }

        // RFC 4716 block: short lines, and OpenSSH converts it back to the same key.
        const std::string block = holder.SSH2PublicKey();
        std::istringstream in(block);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        // The block needs at least a BEGIN line, one body line and an END line. No line, markers
        // included, may pass 72 characters.
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines.front(), "---- BEGIN SSH2 PUBLIC KEY ----");
        EXPECT_EQ(lines.back(), "---- END SSH2 PUBLIC KEY ----");
        for (const std::string& l : lines)
            EXPECT_LE(l.size(), 72u);
        WriteText(pub, block);
        // ssh-keygen -i converts the RFC 4716 block back to the one-line form. Its output must
        // equal the holder's own line exactly.
        EXPECT_EQ(Run("ssh-keygen -i -m RFC4716 -f " + pub), line + "\n");

        // The key is saved both unprotected and with a password. Each file must have mode 0600 and
        // reload to the same public line. ssh_key_cmp with SSH_KEY_CMP_PRIVATE also compares the
        // private parts.
        for (const std::string password : {"", "s3cret pass"}) {
            SCOPED_TRACE("password '" + password + "'");
            const std::string file = Path("key.pk");
            holder.SaveKey(file, password);
            struct stat st {};
            ASSERT_EQ(stat(file.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);

            TKeyHolder loaded;
            loaded.LoadKey(file, password);
            EXPECT_EQ(loaded.OpenSSHPublicKey(), line);
            EXPECT_EQ(ssh_key_cmp(loaded.Key(), holder.Key(), SSH_KEY_CMP_PRIVATE), 0);
            // OpenSSH itself reads the file with the same password.
            EXPECT_EQ(Run("ssh-keygen -y -P '" + password + "' -f " + file), line + "\n");
        }

        TKeyHolder fromText;
        const std::string text = holder.KeyText();
        // KeyText is the unprotected form, so it must carry no ENCRYPTED marker. LoadKeyText must
        // read it back to the same key.
        EXPECT_EQ(text.find("ENCRYPTED"), std::string::npos);
        fromText.LoadKeyText(text);
        EXPECT_EQ(fromText.OpenSSHPublicKey(), line);
    }
}

// Loads keys written by ssh-keygen itself. -N sets the passphrase, -C '' leaves the comment empty,
// and -q must leave no output. The RSA case uses the older PEM format.
TEST_F(KeyHolderTest, KeysMadeByOpenSSHLoadWithAndWithoutPassword) {
    struct TCase {
        std::string Args;
        std::string Password;
    };
    const TCase cases[] = {
        {"-t ed25519", ""},
        {"-t ed25519", "pw one"},
        {"-t rsa -b 2048 -m PEM", "pw two"},
        {"-t ecdsa -b 384", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Args + " '" + c.Password + "'");
        const std::string file = Path("made");
        // Old files are removed first, so each case writes new files instead of meeting the last
        // case's.
        fs::remove(file);
        fs::remove(file + ".pub");
        ASSERT_EQ(Run("ssh-keygen -q " + c.Args + " -N '" + c.Password + "' -C '' -f " + file), "");
        std::ifstream in(file + ".pub");
        std::string expected;
        std::getline(in, expected);
        TKeyHolder holder;
        holder.LoadKey(file, c.Password);
        // With an empty comment, the .pub line ends in a space, so the holder's line plus one
        // space must equal it.
        EXPECT_EQ(holder.OpenSSHPublicKey() + " ", expected);
    }
}

// Each failing load must name its cause in the message, and the ECDSA key already held must stay
// unchanged after every failure.
TEST_F(KeyHolderTest, FailedLoadsSayWhyAndKeepTheHeldKey) {
    TKeyHolder source;
    source.Generate(TKeyHolder::KeyEd25519);
    source.SaveKey(Path("protected.pk"), "right");
    WriteText(Path("garbage.pk"), "this is not a key\n");
    WriteText(Path("public.pub"), source.OpenSSHPublicKey());
    WriteText(Path("empty.pk"), "");

    struct TCase {
        std::string File;
        std::string Password;
        std::string Says;
    };
    const TCase cases[] = {
        {"missing.pk", "", "Cannot open key file"},
        {"garbage.pk", "", "not a private key"},
        {"garbage.pk", "any", "not a private key"},
        {"public.pub", "", "not a private key"},
        {"empty.pk", "", "not a private key"},
        {"protected.pk", "wrong", "wrong password"},
        {"protected.pk", "", "protected by a password"},
    };
    TKeyHolder holder;
    holder.Generate(TKeyHolder::KeyECDSA);
    const std::string held = holder.OpenSSHPublicKey();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File + " '" + c.Password + "'");
        // LoadError runs a second time only to print the message when the check fails.
        EXPECT_NE(LoadError(holder, Path(c.File), c.Password).find(c.Says), std::string::npos)
            << LoadError(holder, Path(c.File), c.Password);
        EXPECT_EQ(holder.OpenSSHPublicKey(), held);
    }
    // An unprotected key loads even when a password is given for it.
    source.SaveKey(Path("plain.pk"), "");
    holder.LoadKey(Path("plain.pk"), "unneeded");
    EXPECT_EQ(holder.OpenSSHPublicKey(), source.OpenSSHPublicKey());
}

// DSA generation is refused with the reason. RSA lengths 512, 1023, 16385 and -1 are each refused,
// as is key type 7. After all these failures the holder still holds no key, so saving, the public
// line and KeyText all throw.
TEST_F(KeyHolderTest, GenerateAndSaveRefuseWhatCannotWork) {
    TKeyHolder holder;
    try {
        holder.Generate(TKeyHolder::KeyDSA);
        ADD_FAILURE() << "DSA generated";
    } catch (const TKeyError& e) {
        EXPECT_NE(std::string(e.what()).find("DSA keys cannot be used to log in"),
                  std::string::npos);
    }
    for (int bits : {512, 1023, 16385, -1}) {
        holder.SetKeyLength(bits);
        EXPECT_THROW(holder.Generate(TKeyHolder::KeyRSA), TKeyError) << bits;
    }
    EXPECT_THROW(holder.Generate(7), TKeyError);
    EXPECT_FALSE(holder.HasKey());
    EXPECT_THROW(holder.SaveKey(Path("none.pk"), ""), TKeyError);
    EXPECT_THROW(holder.OpenSSHPublicKey(), TKeyError);
    EXPECT_THROW(holder.KeyText(), TKeyError);

    // A save into a missing folder fails and creates nothing.
    holder.Generate(TKeyHolder::KeyEd25519);
    // A save into a folder that does not exist throws, and none of the missing folders are
    // created.
    EXPECT_THROW(holder.SaveKey(Path("no/such/folder/k.pk"), ""), TKeyError);
    EXPECT_FALSE(fs::exists(Path("no")));
}

} // namespace
