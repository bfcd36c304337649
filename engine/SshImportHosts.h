// What "Import from ~/.ssh/config" offers: the file's single hosts with the port
// and user the config files give them. Read once, for any number of hosts.
#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace korvane {

struct TSshImportHost {
    std::string Alias;
    int Port = 22;
    std::string User; // "" when none is given
};

// The Host names of files[0] that name one host, in order; the values come from all
// files, the first file's first. stop, set from another thread, ends the reading early
// with nothing.
std::vector<TSshImportHost> ReadSshImportHosts(const std::vector<std::string>& files,
                                               const std::atomic<bool>& stop);

} // namespace korvane
