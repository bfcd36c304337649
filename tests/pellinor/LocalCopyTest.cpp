// The local copy: its private folder (never one another user could change), the
// folders of killed editors, the copy's name and rights, the check before an
// upload, and the recovery copies.
#include "pellinor/LocalCopy.h"

#include "config/AtomicFile.h"
#include "tests/support/TempFolder.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvane {
namespace {

namespace fs = std::filesystem;
// Owner given to folders in the cases that must belong to another user; chown to it succeeds only
// under root, so those cases are skipped otherwise.
constexpr uid_t kNobody = 65534;

// Sorted so two listings of the same folder compare equal whatever order the directory yields; an
// error such as a missing folder goes into ec and gives an empty list instead of throwing.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// rfind from position 0 can match only at index 0, so this is a prefix test.
bool StartsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

// A runtime place spoilt in one way or another is passed over for the cache folder,
// and nothing is made in it.
TEST(LocalCopy, PrivateFolderOnlyWhereNobodyElseCanChangeIt) {
    // Each case builds one kind of runtime place inside a fresh temp folder and returns the path
    // handed to TPrivateFolder.
    struct Case {
        const char* Name;
        bool NeedsRoot;                                       // gives a folder away
        std::function<std::string(const std::string&)> Spoil; // returns the runtime place
    };
    // The explicit chmod sets exactly the mode under test, whatever the umask set below would have
    // left; it returns the path so cases can chain it.
    const auto mkdir = [](const std::string& path, mode_t mode) {
        fs::create_directory(path);
        ::chmod(path.c_str(), mode);
        return path;
    };
    // Only "usable" is expected to be chosen; every other case spoils the runtime place, a folder
    // above it or its korvane subfolder, and must fall back to the cache.
    const Case cases[] = {
        {"usable", false, [&](const std::string& t) { return mkdir(t + "/run", 0700); }},
        {"world-writable", false, [&](const std::string& t) { return mkdir(t + "/run", 0777); }},
        {"group-writable", false, [&](const std::string& t) { return mkdir(t + "/run", 0770); }},
        {"another's", true,
         [&](const std::string& t) {
             mkdir(t + "/run", 0700);
             EXPECT_EQ(::chown((t + "/run").c_str(), kNobody, kNobody), 0);
             return t + "/run";
         }},
        {"a link", false,
         [&](const std::string& t) {
             mkdir(t + "/real", 0700);
             fs::create_directory_symlink(t + "/real", t + "/run");
             return t + "/run";
         }},
        {"korvane world-writable", false,
         [&](const std::string& t) {
             mkdir(t + "/run", 0700);
             mkdir(t + "/run/korvane", 0777);
             return t + "/run";
         }},
        {"korvane another's", true,
         [&](const std::string& t) {
             mkdir(t + "/run", 0700);
             mkdir(t + "/run/korvane", 0700);
             EXPECT_EQ(::chown((t + "/run/korvane").c_str(), kNobody, kNobody), 0);
             return t + "/run";
         }},
        {"korvane a link", false,
         [&](const std::string& t) {
             mkdir(t + "/run", 0700);
             mkdir(t + "/elsewhere", 0700);
             fs::create_directory_symlink(t + "/elsewhere", t + "/run/korvane");
             return t + "/run";
         }},
        {"below a folder others may write", false,
         [&](const std::string& t) {
             mkdir(t + "/open", 0777);
             return mkdir(t + "/open/run", 0700);
         }},
        {"relative", false, [&](const std::string&) { return std::string("run"); }},
        {"unset", false, [&](const std::string&) { return std::string(); }},
    };
    ::umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.NeedsRoot && ::geteuid() != 0) continue; // only root can give a folder away
        const test::TTempFolder temp("editor-places");
        // Spoil runs after the skip check, so root-only cases never try a chown that would fail.
        const std::string runtime = c.Spoil(temp.Path());
        std::vector<std::string> before;
        // Snapshot of the runtime place, compared after construction to show a rejected place
        // gained nothing; "unset" has no place to list.
        if (!runtime.empty()) before = Entries(runtime);
        const std::string cache = temp.Path() + "/home/.cache"; // made when missing
        // Home exists but .cache does not, so the fallback must create the cache folder itself,
        // and the 0700 check below covers that new folder.
        fs::create_directory(temp.Path() + "/home");

        TPrivateFolder folder({runtime, cache});
        const bool usable = std::string(c.Name) == "usable";
        const std::string parent = (usable ? runtime : cache) + "/korvane/";
        EXPECT_TRUE(StartsWith(folder.Path(), parent + "pellinor-")) << folder.Path();
        // "pellinor-" is 9 characters, so a length 16 past the parent means 7 more characters
        // follow the hyphen.
        EXPECT_EQ(folder.Path().size(), parent.size() + 16);
        EXPECT_EQ(test::ModeOf(folder.Path()), 0700u);
        EXPECT_EQ(test::ModeOf(parent), 0700u);
        if (!usable) EXPECT_EQ(test::ModeOf(cache), 0700u);
        struct stat st {};
        // lstat, not stat, so a link in the folder's place would be seen as a link; its owner must
        // be the effective user.
        ASSERT_EQ(::lstat(folder.Path().c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, ::geteuid());
        if (!usable && !runtime.empty()) EXPECT_EQ(Entries(runtime), before); // untouched

        // A second file named like a download's temporary shows that Remove clears everything in
        // the folder, not only the copy.
        WriteLocalCopy(folder.Path() + "%%etc%%hosts", "copy");
        WriteLocalCopy(folder.Path() + "%%etc%%hosts.Ab12Cd", "a download's temporary");
        folder.Remove();
        EXPECT_EQ(folder.Path(), "");
        EXPECT_EQ(Entries(parent), std::vector<std::string>{}); // nothing left behind
    }
}

// Both places fail, one world-writable and one whose home is missing, and the error must name each
// with its reason.
TEST(LocalCopy, NoUsablePlaceIsAnErrorNamingEach) {
    const test::TTempFolder temp("editor-places");
    const std::string open = temp.Path() + "/open";
    fs::create_directory(open);
    ::chmod(open.c_str(), 0777);
    try {
        TPrivateFolder folder({open, temp.Path() + "/no/such/home/.cache"});
        ADD_FAILURE() << "made " << folder.Path();
    } catch (const TFileError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find(open + ": other users may write to it."), std::string::npos) << text;
        EXPECT_NE(text.find("/no/such/home/.cache"), std::string::npos) << text;
    }
    EXPECT_EQ(Entries(open), std::vector<std::string>{});
    // With no places given, construction also throws.
    EXPECT_THROW(TPrivateFolder(TLocalPlaces{}), TFileError);
}

// An editor killed outright leaves its folder; the next one made there removes it,
// while a running editor's folder, the recovery copies and anything else stay.
TEST(LocalCopy, FoldersOfKilledEditorsAreRemovedByTheNextOne) {
    const test::TTempFolder temp("editor-places");
    const std::string place = temp.Path() + "/run";
    fs::create_directory(place);
    ::chmod(place.c_str(), 0700);
    // The cache place is left empty, so only the runtime place can be used.
    const TLocalPlaces places{place, ""};

    // The pipe carries the child's folder path back, since the child dies by SIGKILL without any
    // other chance to report.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // Child: raising SIGKILL runs no destructor, so the folder stays as an editor killed outright
    // leaves it; _exit(1) is reached only if something threw.
    if (child == 0) {
        try {
            TPrivateFolder killed(places);
            WriteLocalCopy(killed.Path() + "%%a", "unsaved");
            const std::string path = killed.Path();
            (void)!::write(pipeFds[1], path.data(), path.size());
            ::raise(SIGKILL);
        } catch (...) {
        }
        ::_exit(1);
    }
    ::close(pipeFds[1]);
    char buffer[4096];
    // The parent has closed its write end, so the read returns 0 instead of blocking if the child
    // dies without writing; n > 0 is asserted after the wait.
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_GT(n, 0);
    const std::string killed(buffer, static_cast<std::size_t>(n));
    // The unsaved copy must survive the kill, or the removal check below would prove nothing.
    ASSERT_TRUE(fs::exists(killed + "%%a"));

    const std::string parent = place + "/korvane/";
    // A recovery copy and a pellinor- folder with a different name are set up as things the
    // cleanup must leave alone.
    const std::string recovered = RecoveryFolderFor(places);
    WriteRecoveryCopy(recovered, "%%a", "kept");
    fs::create_directory(parent + "pellinor-other-name");
    // running is alive in this process; once next is also made, the killed child's folder must be
    // gone while running's remains.
    TPrivateFolder running(places);
    TPrivateFolder next(places);
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(running.Path()));
    EXPECT_TRUE(fs::exists(recovered + "%%a.recovered"));
    EXPECT_TRUE(fs::exists(parent + "pellinor-other-name"));
    if (::geteuid() == 0) {
        // A look-alike folder of another user is not ours to remove.
        const std::string foreign = parent + "pellinor-Zz99Yy";
        fs::create_directory(foreign);
        ASSERT_EQ(::chown(foreign.c_str(), kNobody, kNobody), 0);
        TPrivateFolder third(places);
        EXPECT_TRUE(fs::exists(foreign));
    }
}

TEST(LocalCopy, NamesRightsAndTheCheckBeforeAnUpload) {
    // As these cases show, every slash becomes %%, so "../b" ends up inside one file name.
    EXPECT_EQ(LocalFileNameFor("/etc/", "hosts"), "%%etc%%hosts");
    EXPECT_EQ(LocalFileNameFor("/home/user/", "notes.txt"), "%%home%%user%%notes.txt");
    EXPECT_EQ(LocalFileNameFor("/a/", "../b"), "%%a%%..%%b"); // never a path out of the folder

    const test::TTempFolder temp("editor-local");
    const std::string dir = temp.Path() + "/";
    const std::string copy = dir + "%%etc%%hosts";
    WriteFileAtomically(copy, "old", 0644); // an older copy with wider rights
    const TCopyIdentity written = WriteLocalCopy(copy, "new");
    // Rewriting narrows the older 0644 copy to 0600.
    EXPECT_EQ(test::ModeOf(copy), 0600u);
    std::string text;
    ASSERT_TRUE(ReadWholeFile(copy, text));
    EXPECT_EQ(text, "new");
    EXPECT_TRUE(IsWrittenCopy(copy, written));

    // Another file put in its place, or the copy grown, is not what was written.
    WriteFileAtomically(copy, "new", 0600);
    // Content and rights match, yet the check fails, so the identity rests on more than the
    // content.
    EXPECT_FALSE(IsWrittenCopy(copy, written));
    const TCopyIdentity again = WriteLocalCopy(copy, "new");
    // Grows the copy in place from 3 bytes to 5.
    test::WriteRaw(copy, "newer");
    EXPECT_FALSE(IsWrittenCopy(copy, again));

    // A link planted in the copy's place is refused, its target untouched.
    const std::string target = dir + "victim";
    WriteFileAtomically(target, "keep", 0600);
    ASSERT_EQ(::symlink(target.c_str(), (dir + "link").c_str()), 0);
    // Writing through the planted link throws and leaves the target's content as it was.
    EXPECT_THROW(WriteLocalCopy(dir + "link", "x"), TFileError);
    ASSERT_TRUE(ReadWholeFile(target, text));
    EXPECT_EQ(text, "keep");
    const TCopyIdentity victim = WriteLocalCopy(target, "keep");
    ::unlink(target.c_str());
    // target becomes a link to "link", which points back to target; the check must answer false
    // and not take the loop as the copy.
    ASSERT_EQ(::symlink((dir + "link").c_str(), target.c_str()), 0);
    EXPECT_FALSE(IsWrittenCopy(target, victim));
}

// Recovery copies go to the cache folder, which a logout does not empty; an older one
// is never overwritten.
TEST(LocalCopy, RecoveryCopies) {
    const test::TTempFolder temp("editor-places");
    const std::string runtime = temp.Path() + "/run", cache = temp.Path() + "/cache";
    fs::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);
    // The runtime place is usable, but the recovery folder is expected in the cache, which is
    // created here under an existing temp folder.
    const std::string folder = RecoveryFolderFor({runtime, cache});
    EXPECT_EQ(folder, cache + "/korvane/pellinor-recovered/");
    EXPECT_EQ(test::ModeOf(folder), 0700u);
    // Without a usable cache folder, the runtime one.
    EXPECT_EQ(RecoveryFolderFor({runtime, temp.Path() + "/missing/.cache"}),
              runtime + "/korvane/pellinor-recovered/");

    EXPECT_EQ(WriteRecoveryCopy(folder, "%%a", "one"), folder + "%%a.recovered");
    // The same name a second time gets "-2" and does not overwrite the first.
    EXPECT_EQ(WriteRecoveryCopy(folder, "%%a", "two"), folder + "%%a.recovered-2");
    EXPECT_EQ(test::ModeOf(folder + "%%a.recovered-2"), 0600u);
    test::WriteRaw(folder + "%%a.recovered-x", "not one");
    test::WriteRaw(folder + "notes", "not one");
    // The "-x" file and "notes" are not counted as recovery copies.
    EXPECT_EQ(RecoveryCopiesIn(folder),
              (std::vector<std::string>{folder + "%%a.recovered", folder + "%%a.recovered-2"}));
    std::string text;
    // The first copy still holds "one" after the second write.
    ASSERT_TRUE(ReadWholeFile(folder + "%%a.recovered", text));
    EXPECT_EQ(text, "one");
}

} // namespace
} // namespace korvane
