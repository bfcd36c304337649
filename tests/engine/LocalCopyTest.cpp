// Transfers whose both ends are on this machine (a local shell tab): trees with
// awkward names copied both ways byte for byte through the queue's own thread,
// conflict answers, and a cancel in the middle of a file.
#include "engine/EngineErrors.h"
#include "engine/TransferQueue.h"
#include "tests/support/FileTree.h"
#include "tests/support/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace korvane;
using namespace korvane::test;

namespace {

// Only a guard against a hang; every wait ends far sooner.
constexpr int HangGuardMs = 120000;

const std::vector<std::string> AwkwardNames = {"café", "it's $(x)", "bad\xff\xfename"};
// As long as a name may be: a temporary named after it would not fit beside it.
const std::string LongestName(255, 'n');

TTransferRequest Request(TTransferDirection direction, std::string from,
                         std::vector<std::string> names, std::string to) {
    TTransferRequest r;
    r.Direction = direction;
    r.SourceFolder = std::move(from);
    r.Names = std::move(names);
    r.TargetFolder = std::move(to);
    return r;
}

class LocalCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        Queue = std::make_unique<TTransferQueue>(Dispatcher.Dispatcher());
        Queue->OnConflict = [this](const TConflictQuestion& q) {
            Asked.push_back(q.Name);
            EXPECT_TRUE(q.Local);
            if (Answers.empty()) return TConflictChoice{TConflictAnswer::Cancel, false};
            const TConflictChoice choice = Answers.front();
            Answers.erase(Answers.begin());
            return choice;
        };
    }

    std::string Folder(const std::string& name) {
        const std::string path = Files.File(name);
        EXPECT_EQ(::mkdir(path.c_str(), 0755), 0);
        return path;
    }

    TTransferStatus Run(TTransferRequest request) {
        const int id = Queue->Add(std::move(request));
        EXPECT_TRUE(Dispatcher.PumpUntil([&] { return Queue->Find(id)->Finished(); }, HangGuardMs));
        return *Queue->Find(id);
    }

    test::TTempFolder Files{"kv-localcopy"};
    TQueueDispatcher Dispatcher;
    std::unique_ptr<TTransferQueue> Queue;
    std::vector<TConflictChoice> Answers;
    std::vector<std::string> Asked;
};

TEST_F(LocalCopyTest, TreesWithAwkwardNamesAreCopiedByteForByteBothWays) {
    const std::string shown = Folder("shown"), chosen = Folder("chosen"), back = Folder("back");
    const std::string top = shown + "/" + AwkwardNames[0];
    ASSERT_EQ(::mkdir(top.c_str(), 0755), 0);
    unsigned seed = 1;
    for (const std::string& name : AwkwardNames) {
        WriteBytes(top + "/" + name, RandomBytes(1000 + seed, seed));
        const std::string sub = top + "/dir " + name;
        ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
        WriteBytes(sub + "/" + name, RandomBytes(2000 + seed, seed + 10));
        ++seed;
    }
    WriteBytes(top + "/empty", "");
    // Larger than one copy chunk, not a multiple of it.
    WriteBytes(top + "/large", RandomBytes(3 * 1024 * 1024 + 17, 99));
    WriteBytes(shown + "/" + AwkwardNames[2], RandomBytes(5000, 42));
    WriteBytes(shown + "/" + LongestName, RandomBytes(300, 7));

    // Download: the shown folder's entries into the chosen folder.
    TTransferStatus down = Run(Request(TTransferDirection::Download, shown,
                                       {AwkwardNames[0], AwkwardNames[2], LongestName}, chosen));
    ASSERT_EQ(down.State, TTransferState::Done) << down.Text;
    EXPECT_EQ(FileTree(chosen), FileTree(shown));
    EXPECT_EQ(down.Progress.BytesDone, down.Progress.BytesTotal);
    EXPECT_EQ(down.Progress.FilesDone, 2 * int(AwkwardNames.size()) + 4);

    // Upload: from the chosen folder into another shown one.
    TTransferStatus up = Run(Request(TTransferDirection::Upload, chosen,
                                     {AwkwardNames[0], AwkwardNames[2], LongestName}, back));
    ASSERT_EQ(up.State, TTransferState::Done) << up.Text;
    EXPECT_EQ(FileTree(back), FileTree(shown));
    EXPECT_TRUE(Asked.empty());
}

TEST_F(LocalCopyTest, ConflictsAreAskedAndNothingIsOverwrittenWithoutAnAnswer) {
    using A = TConflictAnswer;
    const std::string shown = Folder("shown"), chosen = Folder("chosen");
    WriteBytes(shown + "/a.txt", "new a");
    WriteBytes(shown + "/b.txt", "new b");
    WriteBytes(chosen + "/a.txt", "old a");
    WriteBytes(chosen + "/b.txt", "old b");
    const auto download = Request(TTransferDirection::Download, shown, {"a.txt", "b.txt"}, chosen);

    Answers = {{A::Skip, false}, {A::Rename, false}};
    TTransferStatus s = Run(download);
    EXPECT_EQ(s.State, TTransferState::Done) << s.Text;
    EXPECT_EQ(s.Skipped, 1);
    EXPECT_EQ(Asked, (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(FileTree(chosen),
              (std::map<std::string, std::string>{
                  {"a.txt", "old a"}, {"b.txt", "old b"}, {"b (1).txt", "new b"}}));

    // Cancel at the first question: both old files stay as they were.
    Asked.clear();
    s = Run(download);
    EXPECT_EQ(s.State, TTransferState::Cancelled);
    EXPECT_EQ(Asked, (std::vector<std::string>{"a.txt"}));
    EXPECT_EQ(ReadBytes(chosen + "/a.txt"), "old a");

    // Overwrite for all: asked once.
    Asked.clear();
    Answers = {{A::Overwrite, true}};
    s = Run(download);
    EXPECT_EQ(s.State, TTransferState::Done) << s.Text;
    EXPECT_EQ(Asked.size(), 1u);
    EXPECT_EQ(ReadBytes(chosen + "/a.txt"), "new a");
    EXPECT_EQ(ReadBytes(chosen + "/b.txt"), "new b");
}

TEST_F(LocalCopyTest, NamesThatLeaveTheFolderAreRefused) {
    const std::string shown = Folder("shown"), chosen = Folder("chosen");
    WriteBytes(Files.File("outside"), "secret");
    TTransferStatus s =
        Run(Request(TTransferDirection::Download, shown, {"..", "../outside", "/etc"}, chosen));
    EXPECT_EQ(s.State, TTransferState::Failed);
    EXPECT_EQ(s.Failed, 3);
    EXPECT_TRUE(fs::is_empty(chosen));
}

TEST_F(LocalCopyTest, AQueueDroppedMidCopyStopsItsThreadAndLeavesNoTemporaryFile) {
    const std::string shown = Folder("shown"), chosen = Folder("chosen");
    const std::string data = RandomBytes(64 * 1024 * 1024, 5);
    WriteBytes(shown + "/big", data);
    Queue->Add(Request(TTransferDirection::Download, shown, {"big"}, chosen));
    ASSERT_TRUE(Dispatcher.PumpUntil(
        [&] { return Queue->Transfers().front().State == TTransferState::Running; }, HangGuardMs));
    Queue.reset(); // as when the tab closes
    // Either the copy ended before it saw the cancel, or nothing of it is left.
    const auto left = FileTree(chosen);
    EXPECT_TRUE(left.empty() || left == (std::map<std::string, std::string>{{"big", data}}))
        << left.size();
}

TEST(LocalCopyJob, CancelInTheMiddleOfAFileLeavesNeitherItNorATemporaryFile) {
    test::TTempFolder files{"kv-localcopy"};
    const std::string shown = files.File("shown"), chosen = files.File("chosen");
    ASSERT_EQ(::mkdir(shown.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(chosen.c_str(), 0755), 0);
    WriteBytes(shown + "/big", RandomBytes(8 * 1024 * 1024, 7));
    WriteBytes(chosen + "/big", "old");

    // Cancelled once the copy's temporary file exists, with part of the data written.
    bool sawTemporary = false;
    TJobHooks hooks;
    hooks.Cancelled = [&] {
        for (const auto& entry : fs::directory_iterator(chosen))
            if (entry.path().filename() != "big" && fs::file_size(entry.path()) > 0)
                sawTemporary = true;
        return sawTemporary;
    };
    hooks.Ask = [](const TConflictQuestion&) {
        return TConflictChoice{TConflictAnswer::Overwrite, false};
    };
    const TJobOutcome outcome =
        RunLocalCopyJob(Request(TTransferDirection::Download, shown, {"big"}, chosen), hooks);
    EXPECT_TRUE(sawTemporary);
    EXPECT_EQ(outcome.Code, ErrorCancelled) << outcome.Text;
    EXPECT_EQ(FileTree(chosen), (std::map<std::string, std::string>{{"big", "old"}}));
}

} // namespace
