// Leftovers of killed saves are removed at start; nothing else in the folder is touched.
#include "config/StaleTemporaries.h"

#include "config/AtomicFile.h"
#include "tests/support/TempFolder.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace korvane;
using korvane::test::TTempFolder;

namespace {

std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

} // namespace

TEST(StaleTemporaries, RemovesOnlyAbandonedTemporariesOfTheGivenNames) {
    TTempFolder dir{"kv-stale"};
    const std::vector<std::string> ours{"settings.ini", "conn.ini", "known_hosts"};
    const std::set<std::string> stale{"settings.ini.tmp-Ab12Cd", "conn.ini.tmp-zzzzzz",
                                      "known_hosts.tmp-000000"};
    const std::set<std::string> kept{
        "settings.ini",            // the file itself
        "pellinor.ini.tmp-Ab12Cd", // another program's name
        "settings.ini.tmp-Ab12C",  // not six characters
        "settings.ini.tmp-Ab12Cd.bak",
        "xsettings.ini.tmp-Ab12Cd",
        "conn.ini.tmp-ab-12c", // not mkstemp's alphabet
    };
    for (const auto& name : stale)
        WriteFileAtomically(dir.File(name), "secret");
    for (const auto& name : kept)
        WriteFileAtomically(dir.File(name), "keep");

    // A name of ours that is a folder, a link, another user's file or a running save.
    fs::create_directory(dir.File("conn.ini.tmp-folder"));
    fs::create_symlink(dir.File("settings.ini"), dir.File("settings.ini.tmp-linked"));
    WriteFileAtomically(dir.File("settings.ini.tmp-foreig"), "theirs");
    const bool otherOwner =
        ::geteuid() == 0 && ::chown(dir.File("settings.ini.tmp-foreig").c_str(), 65534, 65534) == 0;
    WriteFileAtomically(dir.File("snippets.ini"), "");
    const std::string running = dir.File("conn.ini.tmp-saving");
    WriteFileAtomically(running, "half");
    int held = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    const int removed = RemoveStaleTemporaries(dir.Path(), ours);
    ::close(held);

    std::set<std::string> expected = kept;
    expected.insert(
        {"conn.ini.tmp-folder", "settings.ini.tmp-linked", "snippets.ini", "conn.ini.tmp-saving"});
    if (otherOwner) expected.insert("settings.ini.tmp-foreig");
    EXPECT_EQ(Entries(dir.Path()), expected);
    EXPECT_EQ(removed, static_cast<int>(stale.size()) + (otherOwner ? 0 : 1));
    std::string text;
    ASSERT_TRUE(ReadWholeFile(dir.File("settings.ini"), text)); // the link's target
    EXPECT_EQ(text, "keep");

    // The save is over: its leftover goes at the next start.
    EXPECT_EQ(RemoveStaleTemporaries(dir.Path(), ours), 1);
    EXPECT_FALSE(fs::exists(running));
}

TEST(StaleTemporaries, MissingFolderRemovesNothing) {
    TTempFolder dir{"kv-stale"};
    EXPECT_EQ(RemoveStaleTemporaries(dir.File("none"), {"settings.ini"}), 0);
}
