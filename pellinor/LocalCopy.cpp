#include "pellinor/LocalCopy.h"

#include "config/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane {
namespace {

constexpr std::string_view kRecoveredMark = ".recovered";
constexpr int kMostRecoveryCopies = 1000;

void WriteAll(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int err = errno;
            ::close(fd);
            throw TFileError("Cannot write " + path + ": " + std::strerror(err));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace

std::string LocalDirFor(const std::string& currentFolder) {
    std::string dir = currentFolder;
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir + "temp/";
}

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

void CreateLocalDir(const std::string& localDir) {
    std::string dir = localDir;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    ::mkdir(dir.c_str(), 0700);
}

void WriteLocalCopy(const std::string& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw TFileError("Cannot write " + path + ": " + std::strerror(errno));
    // An older copy may have been created with wider rights.
    if (::fchmod(fd, 0600) != 0) {
        int err = errno;
        ::close(fd);
        throw TFileError("Cannot write " + path + ": " + std::strerror(err));
    }
    WriteAll(fd, bytes, path);
    if (::close(fd) != 0) throw TFileError("Cannot write " + path + ": " + std::strerror(errno));
}

void DeleteLocalCopy(const std::string& path) {
    ::unlink(path.c_str());
}

std::string WriteRecoveryCopy(const std::string& localCopyPath, std::string_view bytes) {
    const std::string base = localCopyPath + std::string(kRecoveredMark);
    for (int n = 1; n <= kMostRecoveryCopies; ++n) {
        // A new file each time: an older recovery copy is never overwritten.
        const std::string path = n == 1 ? base : base + "-" + std::to_string(n);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) throw TFileError("Cannot write " + path + ": " + std::strerror(errno));
        WriteAll(fd, bytes, path);
        int err = ::fsync(fd) != 0 ? errno : 0;
        if (::close(fd) != 0 && err == 0) err = errno;
        if (err != 0) throw TFileError("Cannot write " + path + ": " + std::strerror(err));
        return path;
    }
    throw TFileError("Cannot write " + base + ": too many recovery copies");
}

std::vector<std::string> RecoveryCopiesIn(const std::string& localDir) {
    std::vector<std::string> found;
    DIR* dir = ::opendir(localDir.c_str());
    if (!dir) return found;
    std::string folder = localDir;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        const auto mark = name.rfind(kRecoveredMark);
        if (mark == std::string_view::npos || mark == 0) continue;
        const std::string_view rest = name.substr(mark + kRecoveredMark.size());
        if (!rest.empty() && (rest[0] != '-' || rest.size() < 2 ||
                              rest.substr(1).find_first_not_of("0123456789") != rest.npos))
            continue;
        found.push_back(folder + std::string(name));
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace korvane
