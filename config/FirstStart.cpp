/*
 * Seeds the connection list with one local shell on a first start, when conn.ini is wholly absent.
 */
#include "config/FirstStart.h"

#include "config/SSHConnectionList.h"

#include <cerrno>
#include <sys/stat.h>

namespace korvane {

bool FileMissing(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a dangling link counts as present.
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

bool SeedFirstStartConnections(TSSHConnectionList& list, const std::string& connFile) {
    if (!FileMissing(connFile) || list.Count() != 0) return false;
    list.SetItem(list.Add(), TSSHConnection::CreateLocalShell());
    return true;
}

} // namespace korvane
