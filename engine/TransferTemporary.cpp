/*
 * Names, notes and creates one transfer's local temporary file. Pick drops any earlier name, takes
 * a fresh one beside the target and notes it before a file exists. The creating loop tries again
 * under new names only while creation fails with EEXIST.
 */
#include "engine/TransferTemporary.h"

#include "engine/TransferNames.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace korvane {

const std::string& TNotedTemporary::Pick(const std::string& target) {
    Forget();
    Path = TempPathBeside(target);
    if (Note) Note({Path}, Remote, true);
    return Path;
}

void TNotedTemporary::Forget() {
    if (Note && !Path.empty()) Note({Path}, Remote, false);
    Path.clear();
}

int CreateLocalTemporary(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) (void)::flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}

int CreateLocalTemporary(TNotedTemporary& temp, const std::string& target) {
    for (int tries = 0; tries < TempNameTries; ++tries) {
        const int fd = CreateLocalTemporary(temp.Pick(target));
        if (fd >= 0) return fd;
        // Saved because Forget's note callback may change errno.
        const int error = errno;
        temp.Forget();
        errno = error;
        if (error != EEXIST) break;
    }
    return -1;
}

} // namespace korvane
