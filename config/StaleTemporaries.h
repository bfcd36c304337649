// A program killed while saving leaves its temporary "<file>.tmp-XXXXXX" beside the
// file (see WriteFileAtomically). Each program clears its own at start.
#pragma once

#include <string>
#include <vector>

namespace korvane {

// Removes from folder the temporaries of the given file names: regular files named
// "<name>.tmp-" and six characters of mkstemp's alphabet, owned by this user, that no
// running save holds. Other files are left alone. Returns how many were removed; a
// folder that cannot be read removes nothing.
int RemoveStaleTemporaries(const std::string& folder, const std::vector<std::string>& names);

} // namespace korvane
