/*
 * Reads all files into one index but takes the aliases after the first file only, so later files'
 * Host names are not offered while their values still apply. stop is checked before each Resolve,
 * not during reading, and a stop returns an empty list.
 */
#include "engine/SshImportHosts.h"

#include "engine/SshHostIndex.h"

namespace korvane {

std::vector<TSshImportHost> ReadSshImportHosts(const std::vector<std::string>& files,
                                               const std::atomic<bool>& stop) {
    if (files.empty()) return {};
    const std::string localUser = LocalUserName();
    TSshHostIndex index;
    index.Read(files[0]);
    const std::vector<std::string> aliases = index.Aliases(); // of the first file only
    for (size_t i = 1; i < files.size(); ++i)
        index.Read(files[i]);
    std::vector<TSshImportHost> hosts;
    hosts.reserve(aliases.size());
    for (const std::string& alias : aliases) {
        if (stop) return {};
        const TSshHostOptions options = index.Resolve(alias, localUser);
        hosts.push_back({alias, options.Port, options.User});
    }
    return hosts;
}

} // namespace korvane
