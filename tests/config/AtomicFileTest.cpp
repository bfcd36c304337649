/*
 * Tests writing a file atomically, the order in which the configuration folder is chosen, creating
 * folders, and taking the config-dir argument from the command line, each in a temporary folder.
 */
#include "config/AtomicFile.h"

#include "config/ConfigFolder.h"
#include "tests/support/TempFolder.h"

#include <dirent.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace korvane;
using korvane::test::ModeOf;
using korvane::test::TTempFolder;

TEST(AtomicFile, ReplacesContentTightensModeAndLeavesNoTemporary) {
    TTempFolder dir{"kv-atomic"};
    std::string file = dir.Path() + "/conn.ini";
    {
        FILE* f = fopen(file.c_str(), "w");
        fputs("old", f);
        fclose(f);
        ::chmod(file.c_str(), 0644);
    }
    // Seven bytes with CR, LF and a NUL; the length constructor keeps the NUL, so the content must
    // come back byte for byte.
    WriteFileAtomically(file, std::string("new\r\n\0x", 7));
    std::string got;
    ASSERT_TRUE(ReadWholeFile(file, got));
    EXPECT_EQ(got, std::string("new\r\n\0x", 7));
    // The file was 0644 before; after the write it is owner-only.
    EXPECT_EQ(ModeOf(file), 0600u);
    int entries = 0;
    for (auto& e : fs::directory_iterator(dir.Path())) {
        (void)e;
        ++entries;
    }
    // Only conn.ini is left: the temporary file used for the write is gone.
    EXPECT_EQ(entries, 1);
}

TEST(AtomicFile, FailureThrowsWithSystemMessageAndKeepsOldFile) {
    TTempFolder dir{"kv-atomic"};
    EXPECT_THROW(WriteFileAtomically(dir.Path() + "/missing/x.ini", "a"), TFileError);
    try {
        WriteFileAtomically(dir.Path() + "/missing/x.ini", "a");
    } catch (const TFileError& e) {
        // The message carries the system's text for the missing parent folder.
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos);
    }
    // A folder standing where the file should be: rename fails, nothing is left behind.
    fs::create_directory(dir.Path() + "/settings.ini");
    EXPECT_THROW(WriteFileAtomically(dir.Path() + "/settings.ini", "a"), TFileError);
    int entries = 0;
    for (auto& e : fs::directory_iterator(dir.Path())) {
        (void)e;
        ++entries;
    }
    // Only the settings.ini folder is left after the failed rename.
    EXPECT_EQ(entries, 1);
    std::string got;
    // A missing file gives false rather than an exception.
    EXPECT_FALSE(ReadWholeFile(dir.Path() + "/none", got));
}

TEST(ConfigFolder, PrecedenceAndCreation) {
    TTempFolder dir{"kv-atomic"};
    std::string exe = dir.Path() + "/bin";
    fs::create_directory(exe);
    TConfigFolderInputs in{std::nullopt, exe, "", dir.Path() + "/home"};
    // With no argument, no XDG folder and no snippets.ini beside the executable, the folder is
    // under home.
    EXPECT_EQ(ResolveConfigFolder(in), dir.Path() + "/home/.config/korvane");
    in.XdgConfigHome = dir.Path() + "/xdg";
    EXPECT_EQ(ResolveConfigFolder(in), dir.Path() + "/xdg/korvane");
    in.XdgConfigHome = "relative"; // not absolute: ignored as the XDG rules say
    EXPECT_EQ(ResolveConfigFolder(in), dir.Path() + "/home/.config/korvane");
    // A snippets.ini in the executable's folder makes that folder win over the XDG and home ones.
    WriteFileAtomically(exe + "/snippets.ini", "");
    EXPECT_EQ(ResolveConfigFolder(in), exe);
    in.ConfigDirArgument = dir.Path() + "/given";
    // An explicit argument wins over everything else.
    EXPECT_EQ(ResolveConfigFolder(in), dir.Path() + "/given");

    EnsureFolder(dir.Path() + "/a/b/c");
    // Only the deepest folder's mode is checked here.
    EXPECT_EQ(ModeOf(dir.Path() + "/a/b/c"), 0700u);
    // A path that is an existing file cannot become a folder.
    EXPECT_THROW(EnsureFolder(exe + "/snippets.ini"), TFileError);
}

TEST(ConfigFolder, TakesTheArgumentInBothForms) {
    std::vector<std::string> a{"korvane", "--config-dir", "/x", "-c1"};
    EXPECT_EQ(TakeConfigDirArgument(a), std::optional<std::string>("/x"));
    // The separate form removes both the flag and its value; the other arguments stay in order.
    EXPECT_EQ(a, (std::vector<std::string>{"korvane", "-c1"}));
    std::vector<std::string> b{"korvane", "--config-dir=/y"};
    EXPECT_EQ(TakeConfigDirArgument(b), std::optional<std::string>("/y"));
    EXPECT_EQ(b.size(), 1u);
    std::vector<std::string> c{"korvane", "--config-dir"};
    // A flag with no value after it gives no folder.
    EXPECT_EQ(TakeConfigDirArgument(c), std::nullopt);
}
