// The local copy of the remote file: its folder and name, and writing and
// removing it. Only this editor's own copy is ever removed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// "<current folder>/temp/".
std::string LocalDirFor(const std::string& currentFolder);
// The remote path with every "/" replaced by "%%": /etc/hosts gives %%etc%%hosts.
std::string LocalFileNameFor(const std::string& remoteDir, const std::string& remoteFileName);
// Creates the folder (one level, mode 0700) when missing. A failure shows later,
// when the copy is written.
void CreateLocalDir(const std::string& localDir);
// Creates or truncates the file with mode 0600 and writes bytes; a symbolic link
// in its place is refused. Throws TFileError.
void WriteLocalCopy(const std::string& path, std::string_view bytes);
// Removes the file; a missing file is fine.
void DeleteLocalCopy(const std::string& path);

// Unsaved edits of an editor that was ended from outside are kept beside its local copy
// in a new file "<local copy>.recovered" (or "-2", "-3"... when one exists), mode 0600.
// Returns its path. Throws TFileError.
std::string WriteRecoveryCopy(const std::string& localCopyPath, std::string_view bytes);
// The recovery copies in the folder, sorted.
std::vector<std::string> RecoveryCopiesIn(const std::string& localDir);

} // namespace korvane
