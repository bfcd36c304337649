#include "config/AtomicFile.h"

#include "config/ConfigFolder.h"

#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace korvane;

namespace {

struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/kv-atomic-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
};

mode_t ModeOf(const std::string& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

} // namespace

TEST(AtomicFile, ReplacesContentTightensModeAndLeavesNoTemporary) {
    TempDir dir;
    std::string file = dir.path + "/conn.ini";
    {
        FILE* f = fopen(file.c_str(), "w");
        fputs("old", f);
        fclose(f);
        ::chmod(file.c_str(), 0644);
    }
    WriteFileAtomically(file, std::string("new\r\n\0x", 7));
    std::string got;
    ASSERT_TRUE(ReadWholeFile(file, got));
    EXPECT_EQ(got, std::string("new\r\n\0x", 7));
    EXPECT_EQ(ModeOf(file), 0600u);
    int entries = 0;
    for (auto& e : fs::directory_iterator(dir.path)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST(AtomicFile, FailureThrowsWithSystemMessageAndKeepsOldFile) {
    TempDir dir;
    EXPECT_THROW(WriteFileAtomically(dir.path + "/missing/x.ini", "a"), TFileError);
    try {
        WriteFileAtomically(dir.path + "/missing/x.ini", "a");
    } catch (const TFileError& e) {
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos);
    }
    // A folder standing where the file should be: rename fails, nothing is left behind.
    fs::create_directory(dir.path + "/settings.ini");
    EXPECT_THROW(WriteFileAtomically(dir.path + "/settings.ini", "a"), TFileError);
    int entries = 0;
    for (auto& e : fs::directory_iterator(dir.path)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
    std::string got;
    EXPECT_FALSE(ReadWholeFile(dir.path + "/none", got));
}

TEST(ConfigFolder, PrecedenceAndCreation) {
    TempDir dir;
    std::string exe = dir.path + "/bin";
    fs::create_directory(exe);
    TConfigFolderInputs in{std::nullopt, exe, "", dir.path + "/home"};
    EXPECT_EQ(ResolveConfigFolder(in), dir.path + "/home/.config/korvane");
    in.XdgConfigHome = dir.path + "/xdg";
    EXPECT_EQ(ResolveConfigFolder(in), dir.path + "/xdg/korvane");
    in.XdgConfigHome = "relative"; // not absolute: ignored as the XDG rules say
    EXPECT_EQ(ResolveConfigFolder(in), dir.path + "/home/.config/korvane");
    WriteFileAtomically(exe + "/snippets.ini", "");
    EXPECT_EQ(ResolveConfigFolder(in), exe);
    in.ConfigDirArgument = dir.path + "/given";
    EXPECT_EQ(ResolveConfigFolder(in), dir.path + "/given");

    EnsureFolder(dir.path + "/a/b/c");
    EXPECT_EQ(ModeOf(dir.path + "/a/b/c"), 0700u);
    EXPECT_THROW(EnsureFolder(exe + "/snippets.ini"), TFileError);
}

TEST(ConfigFolder, TakesTheArgumentInBothForms) {
    std::vector<std::string> a{"korvane", "--config-dir", "/x", "-c1"};
    EXPECT_EQ(TakeConfigDirArgument(a), std::optional<std::string>("/x"));
    EXPECT_EQ(a, (std::vector<std::string>{"korvane", "-c1"}));
    std::vector<std::string> b{"korvane", "--config-dir=/y"};
    EXPECT_EQ(TakeConfigDirArgument(b), std::optional<std::string>("/y"));
    EXPECT_EQ(b.size(), 1u);
    std::vector<std::string> c{"korvane", "--config-dir"};
    EXPECT_EQ(TakeConfigDirArgument(c), std::nullopt);
}
