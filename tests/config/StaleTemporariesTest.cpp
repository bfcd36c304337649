// Leftovers of killed saves are removed at start; nothing else in the folder is touched.
#include "config/StaleTemporaries.h"

#include "config/AtomicFile.h"
#include "tests/support/TempFolder.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <functional>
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

// A journal of a process of this machine that is gone: no process has this id (above
// the kernel's limit).
std::string GoneJournal(const TTempFolder& config, const std::string& machine = {}) {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return config.File("transfers-2147483647-1-0@" + (machine.empty() ? name : machine) +
                       ".journal");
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

// A journal of a process that is gone names what its transfers left: only true
// transfer temporaries go, never through a link, never another's file, never a
// temporary some running transfer still holds; remote ones wait for their server.
TEST(TransferJournal, AStartRemovesTheLocalTemporariesOfGoneProcessesOnly) {
    TTempFolder config{"kv-journal"};
    TTempFolder files{"kv-journal-files"};
    WriteFileAtomically(files.File("precious"), "keep");
    const struct {
        const char* Case;
        std::string Name; // in files
        std::function<void(const std::string&)> Make;
        bool Removed;
    } cases[] = {
        {"a partial download", ".korvane-Ab12Cd",
         [](const std::string& p) { WriteFileAtomically(p, "partial"); }, true},
        {"a link in its place", ".korvane-Link01",
         [&](const std::string& p) { fs::create_symlink(files.File("precious"), p); }, false},
        {"a folder in its place", ".korvane-Dir001",
         [](const std::string& p) { fs::create_directory(p); }, false},
        {"not a temporary's name", "precious", [](const std::string&) {}, false},
        {"a name one character short", ".korvane-Ab12C",
         [](const std::string& p) { WriteFileAtomically(p, "x"); }, false},
        {"already gone", ".korvane-Gone00", [](const std::string&) {}, false},
    };
    // A line with a break in the name, one the reader cannot take, and a remote one.
    std::string journal = "local " + files.File("%0Anewline") + "\ngarbage line\nlocal\n" +
                          "remote user@example.org:22 /srv/.korvane-Remote\n";
    for (const auto& c : cases) {
        c.Make(files.File(c.Name));
        journal += "local " + files.File(c.Name) + "\n";
    }
    const std::string held = files.File(".korvane-Held00");
    WriteFileAtomically(held, "being written");
    const int lock = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    journal += "local " + held + "\n";
    const std::string gone = GoneJournal(config);
    WriteFileAtomically(gone, journal);
    // Another machine's, in a shared home: its process ids say nothing here.
    const std::string theirs = files.File(".korvane-Theirs");
    WriteFileAtomically(theirs, "on another machine");
    const std::string elsewhere = GoneJournal(config, "elsewhere");
    WriteFileAtomically(elsewhere, "local " + theirs + "\n");
    // This process's own journal: its transfers are in flight.
    TTransferJournal ours(config.Path());
    const std::string running = files.File(".korvane-Runnin");
    WriteFileAtomically(running, "in flight");
    ours.Note({{false, "", running}}, true);
    ASSERT_TRUE(fs::exists(ours.Path()));

    const TTransferCleanup cleanup = RemoveKilledTransfers(config.Path());
    ::close(lock);

    EXPECT_EQ(cleanup.Removed, 1);
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(fs::symlink_status(files.File(c.Name))),
                  !c.Removed && c.Name != ".korvane-Gone00")
            << c.Case;
    EXPECT_TRUE(fs::exists(held));
    EXPECT_TRUE(fs::exists(running));
    EXPECT_TRUE(fs::exists(theirs));
    EXPECT_TRUE(fs::exists(elsewhere));
    std::string text;
    ASSERT_TRUE(ReadWholeFile(files.File("precious"), text));
    EXPECT_EQ(text, "keep");
    ASSERT_EQ(cleanup.RemoteLeft.size(), 1u);
    EXPECT_EQ(cleanup.RemoteLeft[0].Host, "user@example.org:22");

    // Only the remote entry is left in the gone journal, until a session there takes it.
    EXPECT_TRUE(TakeRemoteTemporaries(config.Path(), "other@example.org:22").empty());
    EXPECT_EQ(TakeRemoteTemporaries(config.Path(), "user@example.org:22"),
              std::vector<std::string>{"/srv/.korvane-Remote"});
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_TRUE(fs::exists(ours.Path()));

    // The running transfer ends: its journal goes with its last entry.
    ours.Note({{false, "", running}}, false);
    EXPECT_FALSE(fs::exists(ours.Path()));
}

TEST(TransferJournal, NamesWithAnyBytesGoInAndComeOutWhole) {
    TTempFolder config{"kv-journal"};
    TTempFolder files{"kv-journal-files"};
    // A folder whose name holds a line break, a space, a percent sign and a non-UTF-8 byte.
    const std::string folder = files.File("a\nb %41 \xff");
    fs::create_directory(folder);
    const std::string temp = folder + "/.korvane-Xy9876";
    WriteFileAtomically(temp, "partial");
    {
        TTransferJournal journal(config.Path());
        journal.Note({{false, "", temp}}, true);
        std::string text;
        ASSERT_TRUE(ReadWholeFile(journal.Path(), text));
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_EQ(korvane::test::ModeOf(journal.Path()), 0600u);
        // As if this process were gone: the same journal under a dead process's name.
        fs::rename(journal.Path(), GoneJournal(config));
    }
    EXPECT_EQ(RemoveKilledTransfers(config.Path()).Removed, 1);
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_TRUE(fs::is_empty(config.Path()));
}
