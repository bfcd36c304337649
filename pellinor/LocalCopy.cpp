#include "pellinor/LocalCopy.h"

#include "config/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane {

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
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int err = errno;
            ::close(fd);
            throw TFileError("Cannot write " + path + ": " + std::strerror(err));
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) throw TFileError("Cannot write " + path + ": " + std::strerror(errno));
}

void DeleteLocalCopy(const std::string& path) {
    ::unlink(path.c_str());
}

} // namespace korvane
