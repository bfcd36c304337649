// A first start: what takes the place of a file that is not there at all, so that
// the program opens with something that works.
#pragma once

#include <string>

namespace korvane {

class TSSHConnectionList;

// True only when nothing is at path (a file that cannot be read is not missing).
bool FileMissing(const std::string& path);

// Without a conn.ini the list begins with one saved local shell; true when it was added.
// An existing file, even an empty one, is taken as it is.
bool SeedFirstStartConnections(TSSHConnectionList& list, const std::string& connFile);

} // namespace korvane
