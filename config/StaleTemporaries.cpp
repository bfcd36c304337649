#include "config/StaleTemporaries.h"

#include <cctype>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane {
namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::size_t kUniqueLength = 6; // mkstemp's XXXXXX

bool IsTemporaryOf(std::string_view entry, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (entry.size() != name.size() + kTemporaryMark.size() + kUniqueLength) continue;
        if (entry.substr(0, name.size()) != name) continue;
        if (entry.substr(name.size(), kTemporaryMark.size()) != kTemporaryMark) continue;
        bool unique = true;
        for (char c : entry.substr(name.size() + kTemporaryMark.size()))
            unique = unique && std::isalnum(static_cast<unsigned char>(c));
        if (unique) return true;
    }
    return false;
}

// Ours and abandoned: a regular file of this user that no save holds locked.
bool IsStale(int dirFd, const char* entry) {
    int fd = ::openat(dirFd, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                 ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return stale;
}

} // namespace

int RemoveStaleTemporaries(const std::string& folder, const std::vector<std::string>& names) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return 0;
    const int dirFd = ::dirfd(dir);
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryOf(entry->d_name, names)) continue;
        if (IsStale(dirFd, entry->d_name) && ::unlinkat(dirFd, entry->d_name, 0) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

} // namespace korvane
