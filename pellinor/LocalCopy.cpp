/*
 * Keeps the editor's local copy of a remote file in a private folder and writes recovery copies
 * next to it. A place such as XDG_RUNTIME_DIR or the cache folder is checked up its whole path for
 * owner and write rights before "korvane" is opened below it. TPrivateFolder makes a
 * pellinor-XXXXXX folder there, holds an exclusive flock on it for its lifetime, and deletes
 * folders of earlier editors whose lock is free. Copies are written with mode 0600 and identified
 * by device, inode and size, so IsWrittenCopy can later tell whether the file is still the one
 * written. Recovery copies go to pellinor-recovered and are never overwritten.
 */
#include "pellinor/LocalCopy.h"

#include "config/AtomicFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace korvane {
namespace {

constexpr std::string_view kRecoveredMark = ".recovered";
constexpr int kMostRecoveryCopies = 1000;
constexpr std::string_view kProgramFolder = "korvane";
constexpr std::string_view kPrivatePrefix = "pellinor-";
// IsPrivateFolderName relies on this length to recognise names that mkdtemp produced.
constexpr std::size_t kUniqueLength = 6; // mkdtemp's XXXXXX
constexpr const char* kRecoveryFolder = "pellinor-recovered";

// Closes its descriptor when it goes out of scope unless Release has handed it on; copying is
// deleted so the descriptor is closed only once.
struct TFd {
    int Fd;
    explicit TFd(int fd) : Fd(fd) {}
    ~TFd() {
        if (Fd >= 0) ::close(Fd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Release() { return std::exchange(Fd, -1); }
};

void WriteAll(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw TFileError("Cannot write " + path + ": " + std::strerror(errno));
        // A short write only advances the view, and the loop sends the rest; EINTR is retried.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string WithoutSlash(std::string path) {
    // The root itself is kept: "/tmp//" becomes "/tmp", and "/" stays "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

[[noreturn]] void Refuse(const std::string& path, const std::string& why) {
    throw TFileError("Cannot keep the local copy in " + path + ": " + why + ".");
}

// A folder of this user that nobody else may change.
void CheckOwnFolder(const struct stat& st, const std::string& path) {
    if (S_ISLNK(st.st_mode)) Refuse(path, "it is a symbolic link");
    if (!S_ISDIR(st.st_mode)) Refuse(path, "it is not a folder");
    if (st.st_uid != ::geteuid()) Refuse(path, "it belongs to another user");
    if (st.st_mode & (S_IWGRP | S_IWOTH)) Refuse(path, "other users may write to it");
}

// Whoever may rename a folder above can swap the place itself: only root's folders
// and sticky ones (where nobody moves another's entries) may be open to others.
void CheckFoldersAbove(const std::string& place) {
    std::string path = place;
    for (;;) {
        const std::size_t slash = path.find_last_of('/');
        if (slash == std::string::npos) return;
        // Walks the parents one level at a time: "/a/b/c" checks "/a/b", then "/a", then "/". The
        // place itself is left to CheckPlace.
        path.resize(slash == 0 ? 1 : slash);
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            Refuse(place, "the folder " + path + " above it: " + std::strerror(errno));
        if (st.st_uid != 0 && st.st_uid != ::geteuid())
            Refuse(place, "the folder " + path + " above it belongs to another user");
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX))
            Refuse(place, "other users may write to the folder " + path + " above it");
        if (path == "/") return;
    }
}

void CheckPlace(const std::string& place) {
    // A relative path is refused because the walk up needs a leading '/' to end at the root.
    if (place.empty() || place[0] != '/') Refuse(place, "it is not an absolute path");
    CheckFoldersAbove(place);
    struct stat st {};
    // lstat is used so that a symbolic link at the place is refused rather than followed.
    if (::lstat(place.c_str(), &st) != 0) Refuse(place, std::strerror(errno));
    CheckOwnFolder(st, place);
}

// Opens a folder below a checked one, making it when missing, and checks what was opened.
int OpenOwnFolder(const std::string& path) {
    // EEXIST is accepted; whatever already has that name is judged through the descriptor that
    // open returns.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) Refuse(path, std::strerror(errno));
    // O_NOFOLLOW makes open fail on a symbolic link, so the name cannot be redirected between
    // mkdir and open.
    TFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.Fd < 0) {
        struct stat st {};
        // When open fails, lstat is used to give a precise reason, such as a link or not a folder,
        // before falling back to errno.
        if (::lstat(path.c_str(), &st) == 0) CheckOwnFolder(st, path);
        Refuse(path, std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd.Fd, &st) != 0) Refuse(path, std::strerror(errno));
    // The check runs on the opened descriptor, so it covers exactly the folder that is held.
    CheckOwnFolder(st, path);
    return fd.Release();
}

// "<place>/korvane", checked all the way up; returns its descriptor.
int OpenProgramFolder(const std::string& place, std::string& path) {
    const std::string root = WithoutSlash(place);
    CheckPlace(root);
    // Avoids "//korvane" when the place is the root.
    path = (root == "/" ? std::string() : root) + "/" + std::string(kProgramFolder);
    return OpenOwnFolder(path);
}

bool IsPrivateFolderName(std::string_view name) {
    // "pellinor-recovered" has nine characters after the prefix, not six, so the recovery folder
    // is never taken for a private one.
    if (name.size() != kPrivatePrefix.size() + kUniqueLength) return false;
    if (name.substr(0, kPrivatePrefix.size()) != kPrivatePrefix) return false;
    return std::all_of(name.begin() + kPrivatePrefix.size(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// Calls visit with the name of each entry of a folder but "." and "..". The listing reads
// a duplicate of dirFd, so that dirFd stays usable for the *at calls.
void ForEachEntry(int dirFd, const std::function<void(const char*)>& visit) {
    // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
    // listed instead.
    const int listFd = ::dup(dirFd);
    // When the folder cannot be listed, nothing is visited and no error is raised.
    if (listFd < 0) return;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") visit(entry->d_name);
    }
    ::closedir(dir);
}

// Empties a folder of its files (this editor's copy and the download's temporaries).
void RemoveFilesIn(int dirFd) {
    // With flags 0, unlinkat removes only non-folders; failures are ignored.
    ForEachEntry(dirFd, [dirFd](const char* name) { ::unlinkat(dirFd, name, 0); });
}

// Folders of editors that were killed: ours, and nobody holds their lock.
void RemoveAbandonedFolders(int parentFd) {
    ForEachEntry(parentFd, [parentFd](const char* name) {
        if (!IsPrivateFolderName(name)) return;
        TFd fd(
            ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (fd.Fd < 0 || ::fstat(fd.Fd, &st) != 0 || st.st_uid != ::geteuid()) return;
        // A running editor holds this lock on its own folder for its whole life. Here the lock
        // stays held until fd closes, after the folder has been unlinked.
        if (::flock(fd.Fd, LOCK_EX | LOCK_NB) != 0) return; // its editor still runs
        RemoveFilesIn(fd.Fd);
        ::unlinkat(parentFd, name, AT_REMOVEDIR);
    });
}

} // namespace

TLocalPlaces LocalPlacesFromEnvironment() {
    TLocalPlaces places;
    // The runtime folder is taken as given, and CheckPlace later refuses it if it is not absolute.
    // The cache folder needs a leading '/', or HOME/.cache is used instead.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) places.RuntimeDir = runtime;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/')
        places.CacheDir = cache;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        places.CacheDir = WithoutSlash(home) + "/.cache";
    return places;
}

std::string ProgramFolderIn(const std::string& place, bool makePlace) {
    // The result of mkdir is ignored, because the checks that follow report any problem with the
    // place.
    if (makePlace) ::mkdir(WithoutSlash(place).c_str(), 0700);
    std::string path;
    ::close(OpenProgramFolder(place, path));
    return path + "/";
}

TPrivateFolder::TPrivateFolder(const TLocalPlaces& places) {
    std::string refused;
    // The runtime folder is tried before the cache folder. The first that passes is used, and each
    // refusal is collected for the final error.
    for (const std::string* place : {&places.RuntimeDir, &places.CacheDir}) {
        if (place->empty()) continue;
        try {
            const std::string parentPath = ProgramFolderIn(*place, place == &places.CacheDir);
            TFd parent(OpenOwnFolder(WithoutSlash(parentPath)));
            // Held while the folder is made and locked: a clean-up running meanwhile
            // in another editor cannot take it for abandoned.
            if (::flock(parent.Fd, LOCK_EX) != 0) Refuse(parentPath, std::strerror(errno));
            RemoveAbandonedFolders(parent.Fd);
            std::string path = parentPath + std::string(kPrivatePrefix) + "XXXXXX";
            // mkdtemp fills in XXXXXX inside path and makes a mode-0700 folder with a name no
            // other entry has.
            if (!::mkdtemp(path.data())) Refuse(parentPath, std::strerror(errno));
            TFd own(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            // errno is saved before rmdir, which may change it. The empty new folder is removed so
            // it does not linger unlocked.
            if (own.Fd < 0 || ::flock(own.Fd, LOCK_EX | LOCK_NB) != 0) {
                const int err = errno;
                ::rmdir(path.c_str());
                Refuse(path, std::strerror(err));
            }
            // The descriptor stays open for the object's life because its lock is what marks the
            // folder as in use. The parent's lock is released when parent goes out of scope on
            // return.
            Fd = own.Release();
            Folder = path + "/";
            return;
        } catch (const TFileError& e) {
            refused += std::string(refused.empty() ? "" : "\n") + e.what();
        }
    }
    // Nothing was refused only when both places were empty.
    if (refused.empty())
        refused = "Cannot keep the local copy: neither XDG_RUNTIME_DIR nor HOME is set.";
    throw TFileError(refused);
}

TPrivateFolder::~TPrivateFolder() {
    Remove();
}

void TPrivateFolder::Remove() {
    // After the first call Fd is -1, so the destructor does nothing following an explicit Remove.
    if (Fd < 0) return;
    RemoveFilesIn(Fd);
    // Gone before the lock is let go, so no other editor sees it unlocked.
    ::rmdir(WithoutSlash(Folder).c_str());
    ::close(Fd);
    Fd = -1;
    Folder.clear();
}

// Flattens the remote path into one file name, turning each '/' into "%%": "/etc/" and "hosts"
// give "%%etc%%hosts".
std::string LocalFileNameFor(const std::string& remoteDir, const std::string& remoteFileName) {
    std::string path = remoteDir + remoteFileName;
    std::string name;
    for (char c : path) {
        if (c == '/')
            name += "%%";
        else
            name += c;
    }
    return name;
}

TCopyIdentity WriteLocalCopy(const std::string& path, std::string_view bytes) {
    // O_TRUNC rewrites an earlier copy of the same name, and O_NOFOLLOW refuses a symbolic link
    // there.
    TFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.Fd < 0) throw TFileError("Cannot write " + path + ": " + std::strerror(errno));
    // An older copy may have been created with wider rights.
    if (::fchmod(fd.Fd, 0600) != 0)
        throw TFileError("Cannot write " + path + ": " + std::strerror(errno));
    WriteAll(fd.Fd, bytes, path);
    struct stat st {};
    // fstat runs after the write, so the recorded size is the size that was written.
    if (::fstat(fd.Fd, &st) != 0)
        throw TFileError("Cannot write " + path + ": " + std::strerror(errno));
    // An error from close is reported just like a failed write.
    if (::close(fd.Release()) != 0)
        throw TFileError("Cannot write " + path + ": " + std::strerror(errno));
    return {st.st_dev, st.st_ino, st.st_size};
}

bool IsWrittenCopy(const std::string& path, const TCopyIdentity& written) {
    struct stat st {};
    // lstat does not follow a link. The entry must still be this user's regular file with the same
    // device, inode and size.
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
           st.st_dev == written.Device && st.st_ino == written.Inode && st.st_size == written.Size;
}

std::string RecoveryFolderFor(const TLocalPlaces& places) {
    std::string refused;
    // The cache folder comes first here, the reverse of TPrivateFolder's order.
    for (const std::string* place : {&places.CacheDir, &places.RuntimeDir}) {
        if (place->empty()) continue;
        try {
            const std::string path =
                ProgramFolderIn(*place, place == &places.CacheDir) + kRecoveryFolder;
            ::close(OpenOwnFolder(path));
            return path + "/";
        } catch (const TFileError& e) {
            refused += std::string(refused.empty() ? "" : "\n") + e.what();
        }
    }
    throw TFileError(refused.empty() ? "No folder for recovery copies: HOME is not set." : refused);
}

std::string WriteRecoveryCopy(const std::string& folder, const std::string& name,
                              std::string_view bytes) {
    std::string base = folder;
    if (!base.empty() && base.back() != '/') base += '/';
    base += name + std::string(kRecoveredMark);
    for (int n = 1; n <= kMostRecoveryCopies; ++n) {
        // A new file each time: an older recovery copy is never overwritten.
        const std::string path = n == 1 ? base : base + "-" + std::to_string(n);
        // O_EXCL fails on any existing entry, so taken names are skipped: with "x.recovered"
        // present, the copy becomes "x.recovered-2".
        TFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.Fd < 0 && errno == EEXIST) continue;
        if (fd.Fd < 0) throw TFileError("Cannot write " + path + ": " + std::strerror(errno));
        WriteAll(fd.Fd, bytes, path);
        // An fsync error takes precedence over a later close error, and both lead to the same
        // TFileError.
        int err = ::fsync(fd.Fd) != 0 ? errno : 0;
        if (::close(fd.Release()) != 0 && err == 0) err = errno;
        if (err != 0) throw TFileError("Cannot write " + path + ": " + std::strerror(err));
        return path;
    }
    // Reached only after all kMostRecoveryCopies names are taken.
    throw TFileError("Cannot write " + base + ": too many recovery copies");
}

std::vector<std::string> RecoveryCopiesIn(const std::string& folder) {
    std::vector<std::string> found;
    DIR* dir = ::opendir(folder.c_str());
    // A missing or unreadable folder gives an empty list.
    if (!dir) return found;
    std::string prefix = folder;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        const auto mark = name.rfind(kRecoveredMark);
        // rfind finds the last ".recovered". A name that starts with it has nothing before the
        // mark and is skipped.
        if (mark == std::string_view::npos || mark == 0) continue;
        const std::string_view rest = name.substr(mark + kRecoveredMark.size());
        // Only nothing, or '-' followed by digits, may follow the mark, so "a.recovered-" and
        // "a.recovered.bak" are skipped.
        if (!rest.empty() && (rest[0] != '-' || rest.size() < 2 ||
                              rest.substr(1).find_first_not_of("0123456789") != rest.npos))
            continue;
        found.push_back(prefix + std::string(name));
    }
    ::closedir(dir);
    // This is a plain string sort, so "x.recovered-10" comes before "x.recovered-2".
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace korvane
