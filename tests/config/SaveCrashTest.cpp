// A process killed in the middle of saving leaves the old file or the new one.
#include "config/SSHConnectionList.h"
#include "TempFolder.h"

#include <csignal>
#include <gtest/gtest.h>
#include <random>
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

}  // namespace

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
        for (unsigned i = 0; i < saves; ++i) ASSERT_EQ(::read(progress[0], &byte, 1), 1);
        ::usleep(rng() % 3000);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(progress[0]);
        ASSERT_TRUE(WIFSIGNALED(status));

        TSSHConnectionList back;
        back.LoadFromFile(path);
        const std::string got = back.ToText();
        ASSERT_TRUE(got == texts[0] || got == texts[1]) << "round " << round << ": " << back.Count() << " records";
    }
}
