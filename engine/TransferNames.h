// Names of transferred entries: which names may become local files, how a
// name is changed when the user asks for a new one beside an existing entry,
// and how paths are joined. Names are bytes, as the listing gave them.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace korvane {

// True when name stays inside the folder it is written to: not empty, not "."
// or "..", no "/" and no NUL. A server may send any bytes as a name.
bool SafeEntryName(std::string_view name);

// folder + "/" + name, without doubling a "/" (folder "/" stays the root).
std::string JoinPath(std::string_view folder, std::string_view name);

// The last component of path ("" for "/").
std::string LastComponent(std::string_view path);

// "name (n)" with n from 1 up, before the extension of a file ("a (1).txt");
// a leading dot ("..profile" aside) is not an extension. taken() says which
// names are in use; gives up after a limit and returns "".
std::string FreeName(std::string_view name, bool folder,
                     const std::function<bool(const std::string&)>& taken);

// A fresh transfer temporary name (RandomTransferTempName) in the folder of path.
std::string TempPathBeside(std::string_view path);

} // namespace korvane
