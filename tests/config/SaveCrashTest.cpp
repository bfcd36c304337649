// A process killed in the middle of saving, or one that runs out of space,
// leaves the old file or the new one.
#include "config/AtomicFile.h"
#include "config/SSHConnectionList.h"
#include "config/StaleTemporaries.h"
#include "tests/support/TempFolder.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace korvane;
using namespace korvane::test;

namespace {

// Two lists of different sizes, so that a torn file would show as neither.
TSSHConnectionList MakeList(int records, const std::string& tag) {
    TSSHConnectionList list;
    for (int i = 0; i < records; ++i) {
        auto c = list.Item(list.Add());
        c->Name = tag + std::to_string(i);
        c->Password = std::string(200, static_cast<char>('a' + i % 26));
        c->StaticPrompt = std::string(300, 'p');
    }
    return list;
}

} // namespace

TEST(SaveCrash, KilledSaverNeverLeavesATornFile) {
    TTempFolder dir;
    const std::string path = dir.File("conn.ini");
    const TSSHConnectionList lists[2] = {MakeList(50, "old"), MakeList(400, "new")};
    const std::string texts[2] = {lists[0].ToText(), lists[1].ToText()};
    lists[0].SaveToFile(path);
    std::mt19937 rng(42);

    for (int round = 0; round < 25; ++round) {
        int progress[2];
        ASSERT_EQ(::pipe(progress), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(progress[0]);
            for (unsigned n = 0;; ++n) {
                lists[n % 2].SaveToFile(path);
                if (::write(progress[1], "s", 1) != 1) ::_exit(1);
            }
        }
        ::close(progress[1]);
        // Let a varying number of saves complete, then kill at a varying moment.
        const unsigned saves = 1 + rng() % 4;
        char byte;
        for (unsigned i = 0; i < saves; ++i)
            ASSERT_EQ(::read(progress[0], &byte, 1), 1);
        ::usleep(rng() % 3000);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(progress[0]);
        ASSERT_TRUE(WIFSIGNALED(status));

        TSSHConnectionList back;
        back.LoadFromFile(path);
        const std::string got = back.ToText();
        ASSERT_TRUE(got == texts[0] || got == texts[1])
            << "round " << round << ": " << back.Count() << " records";
    }
    // What the kills left behind goes at the next start, and only that.
    RemoveStaleTemporaries(dir.Path(), {"conn.ini"});
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
        EXPECT_EQ(e.path().filename(), "conn.ini");
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

// A file size limit stands in for a full disk: the write fails part-way.
TEST(SaveCrash, FailedWriteReportsTheSystemMessageAndKeepsTheOldFile) {
    TTempFolder dir;
    const std::string path = dir.File("conn.ini");
    const TSSHConnectionList old = MakeList(2, "old");
    old.SaveToFile(path);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            MakeList(400, "new").SaveToFile(path);
        } catch (const TFileError& e) {
            ::_exit(std::string(e.what()).find("File too large") != std::string::npos ? 0 : 2);
        }
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: no error raised, 2: error without the system's message";
    TSSHConnectionList back;
    back.LoadFromFile(path);
    EXPECT_EQ(back.ToText(), old.ToText());
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        entries += e.is_regular_file();
    EXPECT_EQ(entries, 1); // no temporary file left behind
}
