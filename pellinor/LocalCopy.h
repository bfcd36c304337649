// The local copy of the remote file: the private folder it lives in, its name,
// writing it, and the recovery copies of unsaved edits. Another user must never
// be able to read, swap or plant a copy, so nothing lives in a folder that
// someone else owns or may write to.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace korvane {

// Where the editor may keep its files, best first.
struct TLocalPlaces {
    std::string RuntimeDir; // $XDG_RUNTIME_DIR; empty when unset
    std::string CacheDir;   // $XDG_CACHE_HOME, else $HOME/.cache
};
TLocalPlaces LocalPlacesFromEnvironment();

// "<place>/korvane/", made (0700) when missing; makePlace makes the place too (the
// cache folder is the user's to make, the runtime folder the system's). The place
// must be a real folder (no link) of this user that nobody else may write to, and so
// must "korvane" when it exists; each folder above may be another's only when it is
// root's or sticky. Throws TFileError saying what is wrong.
std::string ProgramFolderIn(const std::string& place, bool makePlace);

// One editor's own folder "<place>/korvane/pellinor-XXXXXX", mode 0700, in the first
// usable place. It stays locked while the editor runs: the folders of editors that
// were killed are removed by the next one made in the same place.
class TPrivateFolder {
public:
    // Throws TFileError naming why each place was refused.
    explicit TPrivateFolder(const TLocalPlaces& places);
    ~TPrivateFolder();
    TPrivateFolder(const TPrivateFolder&) = delete;
    TPrivateFolder& operator=(const TPrivateFolder&) = delete;

    // Ends with "/"; empty once removed.
    const std::string& Path() const { return Folder; }
    // Removes the folder with the files this editor made in it. Only this editor
    // writes there, so nothing else is lost.
    void Remove();

private:
    std::string Folder;
    int Fd = -1; // holds the lock
};

// The remote path with every "/" replaced by "%%": /etc/hosts gives %%etc%%hosts.
std::string LocalFileNameFor(const std::string& remoteDir, const std::string& remoteFileName);

// Which file a copy was written as: an upload takes the file only if it still is.
struct TCopyIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = -1;
};
// Creates or truncates the file with mode 0600 and writes bytes; a symbolic link in
// its place is refused. Throws TFileError.
TCopyIdentity WriteLocalCopy(const std::string& path, std::string_view bytes);
// The path is still that file, a regular one of this user, unchanged in size.
bool IsWrittenCopy(const std::string& path, const TCopyIdentity& written);

// Recovery copies outlive the session (a logout empties $XDG_RUNTIME_DIR), so they go
// to "<cache>/korvane/pellinor-recovered/", or the runtime place when the cache is
// unusable. Throws TFileError.
std::string RecoveryFolderFor(const TLocalPlaces& places);
// Unsaved edits of an editor that was ended from outside are kept in a new file
// "<folder>/<name>.recovered" (or "-2", "-3"... when one exists), mode 0600. Returns
// its path. Throws TFileError.
std::string WriteRecoveryCopy(const std::string& folder, const std::string& name,
                              std::string_view bytes);
// The recovery copies in the folder, sorted.
std::vector<std::string> RecoveryCopiesIn(const std::string& folder);

} // namespace korvane
