/*
 * Runs one transfer job in two phases, planning and then execution. Planning lists the source and
 * adds folders and files to Plan, each folder before its children. The source is read over SFTP
 * for a download, and from the local file system for an upload or a local copy. Each name that
 * already exists at the target is put to Decide before it is planned. Execute then creates the
 * folders, downloads small files in one batch and the rest one at a time, and last gives each
 * created folder its mode, deepest first. Stopped() is checked between steps, failures collect in
 * Outcome, and Run returns Outcome after a last forced progress report.
 */
#include "engine/TransferJob.h"

#include "engine/EngineErrors.h"
#include "engine/LocalCopy.h"
#include "engine/SFTPBatch.h"
#include "engine/SFTPResults.h"
#include "engine/SFTPTransfer.h"
#include "engine/TransferNames.h"

#include <chrono>
#include <dirent.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unordered_map>

namespace korvane {

namespace {

using Clock = std::chrono::steady_clock;
// Progress reaches the owner at most this often; a 10,000-file folder would flood it.
constexpr auto ProgressInterval = std::chrono::milliseconds(100);
// Failures listed by name in the outcome; the rest are counted.
constexpr int MaxListedFailures = 20;

// What holds a target name: None when lookup finds nothing, Folder, and File for anything else,
// links included.
enum class TKind { None, File, Folder };

// One planned step: From and To are full paths, Size is 0 for a folder, and Mode is already masked
// to KeptModeBits.
struct TPlanned {
    std::string From, To;
    bool Folder = false;
    uint64_t Size = 0;
    uint32_t Mode = 0;
};

// Owns one libssh attributes record and frees it when it goes out of scope; copying is deleted so
// the record is freed exactly once.
struct TRemoteAttributes {
    sftp_attributes Value;
    explicit TRemoteAttributes(sftp_attributes value) : Value(value) {}
    ~TRemoteAttributes() { sftp_attributes_free(Value); }
    TRemoteAttributes(const TRemoteAttributes&) = delete;
    TRemoteAttributes& operator=(const TRemoteAttributes&) = delete;
    explicit operator bool() const { return Value != nullptr; }
    sftp_attributes operator->() const { return Value; }
};

// Permission bits kept from the source: set-id and sticky bits are not carried over.
constexpr uint32_t KeptModeBits = 0777;
// A folder stays open to its owner while it is filled; its own bits come last.
constexpr uint32_t FillingFolderBits = 0700;

// Uses lstat, so a link to a folder reports File, and any lstat failure reports None.
TKind LocalKind(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return TKind::None;
    return S_ISDIR(st.st_mode) ? TKind::Folder : TKind::File;
}

// All the state of one job, used through a single Run; Request and Hooks are held by reference, so
// the caller's objects must outlive Run.
class TJob {
public:
    // A null session selects a local copy; TargetHere makes target lookups use the local file
    // system for downloads and local copies.
    TJob(sftp_session sftp, const TTransferRequest& request, const TJobHooks& hooks)
        : Sftp(sftp), Request(request), Hooks(hooks),
          Download(request.Direction == TTransferDirection::Download), Local(sftp == nullptr),
          TargetHere(Download || Local) {}

    // A local copy is planned like an upload because its source is local.
    TJobOutcome Run() {
        if (Download && !Local)
            PlanDownload();
        else
            PlanUpload();
        // Nothing is written when planning was cancelled or the session was lost.
        if (!Stopped()) Execute();
        // A cancel that left the session unusable is still a cancel, never a success.
        if (Cancelled && (!Outcome.Lost || Outcome.Code == 0)) {
            // A lost session that already has a failure code keeps it; in every other cancel the
            // cancel code replaces any earlier one.
            Outcome.Code = ErrorCancelled;
            Outcome.Text = "The transfer was cancelled.\n" + Outcome.Text;
        }
        // Example: 25 failures list 20 lines in Text, then "... and 5 more failures."
        if (Unlisted > 0)
            Outcome.Text += "... and " + std::to_string(Unlisted) + " more failures.\n";
        Report(true);
        return Outcome;
    }

private:
    // Latches a cancel, so the hook is no longer asked once it has said yes; a lost session also
    // stops the job.
    bool Stopped() {
        if (!Cancelled && Hooks.Cancelled && Hooks.Cancelled()) Cancelled = true;
        return Cancelled || Outcome.Lost;
    }

    // A cancelled result only sets Cancelled and is neither counted nor listed; otherwise
    // Outcome.Code keeps the first failure's code.
    void Fail(const TTransferResult& result) {
        if (result.Lost) Outcome.Lost = true;
        if (result.Code == ErrorCancelled) {
            Cancelled = true;
            return;
        }
        if (Outcome.Code == 0) Outcome.Code = result.Code;
        ++Outcome.Failed;
        if (Outcome.Failed <= MaxListedFailures)
            Outcome.Text += result.Text + "\n";
        else
            ++Unlisted;
    }

    // Left out on purpose: said in the transfer's text, counted as skipped.
    void SkipLink(const std::string& path) {
        ++Outcome.Skipped;
        Outcome.Text += "Skipped the symbolic link " + path + ": links are not followed.\n";
    }

    // Counts as a failure with the remote-file code in either direction; the session is not marked
    // lost.
    void Refuse(const std::string& name) {
        Fail({ErrorRemoteFile,
              "Refused the name \"" + name + "\": it would be written outside the chosen folder.",
              false});
    }

    // What is at the target: the local file system, or the remote folder's listing, read once.
    TKind TargetKind(const std::string& folder, const std::string& name) {
        const std::string path = JoinPath(folder, name);
        if (TargetHere) return LocalKind(path);
        // A remote target folder is listed once and kept in RemoteFolders, so later names in it
        // need no network round trip.
        auto it = RemoteFolders.find(folder);
        if (it == RemoteFolders.end()) {
            std::unordered_map<std::string, TKind> names;
            // A listing that was cut short is not cached, because a name it missed would look
            // free; such names are looked up one by one.
            if (!ListRemote(folder, names)) return RemoteKind(path);
            it = RemoteFolders.emplace(folder, std::move(names)).first;
        }
        const auto entry = it->second.find(name);
        return entry == it->second.end() ? TKind::None : entry->second;
    }

    // False when the folder exists but cannot be listed: then each name is looked up.
    bool ListRemote(const std::string& folder, std::unordered_map<std::string, TKind>& names) {
        // Any open error other than no-such-file returns false.
        sftp_dir dir = sftp_opendir(Sftp, folder.c_str());
        if (!dir) return sftp_get_error(Sftp) == SSH_FX_NO_SUCH_FILE; // absent: nothing in the way
        // Entries are keyed by name; links and other types count as File.
        while (TRemoteAttributes a{sftp_readdir(Sftp, dir)})
            names[a->name] = a->type == SSH_FILEXFER_TYPE_DIRECTORY ? TKind::Folder : TKind::File;
        // When readdir stopped before the end, the listing is partial and is reported as not
        // whole.
        const bool whole = sftp_dir_eof(dir);
        sftp_closedir(dir);
        return whole;
    }

    // lstat, so a link reports File; any error reports None.
    TKind RemoteKind(const std::string& path) {
        TRemoteAttributes a(sftp_lstat(Sftp, path.c_str()));
        if (!a) return TKind::None;
        return a->type == SSH_FILEXFER_TYPE_DIRECTORY ? TKind::Folder : TKind::File;
    }

    // A folder about to be created holds nothing yet.
    void NoteNewFolder(const std::string& path) {
        // operator[] inserts an empty listing only when the path is not cached yet, so names
        // looked up inside it are found free without listing it; an existing cached listing is
        // left alone.
        if (!TargetHere) RemoteFolders[path];
    }

    // A non-Cancel answer given with ApplyToAll is reused for every later conflict without asking;
    // with no Ask hook, the default choice is Cancel.
    TConflictChoice Decide(const TConflictQuestion& question) {
        if (AnswerForAll) return {*AnswerForAll, true};
        TConflictChoice choice = Hooks.Ask ? Hooks.Ask(question) : TConflictChoice{};
        if (choice.ApplyToAll && choice.Answer != TConflictAnswer::Cancel)
            AnswerForAll = choice.Answer;
        return choice;
    }

    // Where name goes in folder; false when it does not go at all (skipped, cancelled, failed).
    bool Place(const std::string& folder, const std::string& name, bool isFolder, std::string& to) {
        const TKind existing = TargetKind(folder, name);
        to = JoinPath(folder, name);
        if (existing == TKind::None) return true;
        if (isFolder && existing == TKind::Folder) return true; // the trees merge
        // The question gives the name, its full target path, whether the existing entry is a
        // folder, and whether the target is local.
        const TConflictChoice choice = Decide({name, to, existing == TKind::Folder, TargetHere});
        switch (choice.Answer) {
        case TConflictAnswer::Overwrite:
            // Overwrite only replaces a file with a file; file over folder or folder over file
            // fails.
            if (isFolder || existing == TKind::Folder) {
                Fail({ErrorRemoteFile, "Cannot replace " + to + ": a file and a folder.", false});
                return false;
            }
            return true;
        case TConflictAnswer::Skip:
            ++Outcome.Skipped;
            return false;
        case TConflictAnswer::Rename: {
            // Tries "name (1)", "name (2)" and so on against the target; with "a.txt" and "a
            // (1).txt" both taken, it gives "a (2).txt".
            const std::string free = FreeName(name, isFolder, [&](const std::string& candidate) {
                return TargetKind(folder, candidate) != TKind::None;
            });
            if (free.empty()) {
                Fail({ErrorRemoteFile, "No free name beside " + to + ".", false});
                return false;
            }
            to = JoinPath(folder, free);
            // Recording the new name in the cached listing keeps a later rename in the same folder
            // from choosing it again.
            if (!TargetHere) RemoteFolders[folder][free] = isFolder ? TKind::Folder : TKind::File;
            return true;
        }
        case TConflictAnswer::Cancel:
            Cancelled = true;
            return false;
        }
        // Reached only by a value outside the listed answers; the entry is then not placed.
        return false;
    }

    // Folders count toward neither the file nor the byte totals; files add their listed size to
    // BytesTotal.
    void Add(TPlanned item) {
        if (item.Folder) {
            NoteNewFolder(item.To);
        } else {
            ++Progress.FilesTotal;
            Progress.BytesTotal += item.Size;
        }
        Plan.push_back(std::move(item));
    }

    // The top entries: a link is followed (the File View shows it as a folder).
    void PlanDownload() {
        for (const std::string& name : Request.Names) {
            if (Stopped()) return;
            if (!SafeEntryName(name)) {
                Refuse(name);
                continue;
            }
            const std::string from = JoinPath(Request.SourceFolder, name);
            // sftp_stat follows a link given as a top entry, so its target's type and size are
            // used.
            TRemoteAttributes a(sftp_stat(Sftp, from.c_str()));
            if (!a) {
                Fail(RemoteFailure(Sftp, "Cannot read " + from));
                continue;
            }
            const bool folder = a->type == SSH_FILEXFER_TYPE_DIRECTORY;
            // After the link is followed, anything other than a folder or a regular file fails.
            if (!folder && a->type != SSH_FILEXFER_TYPE_REGULAR) {
                Fail({ErrorRemoteFile, from + " is not a regular file.", false});
                continue;
            }
            std::string to;
            if (!Place(Request.TargetFolder, name, folder, to)) continue;
            Add({from, to, folder, folder ? 0 : a->size, a->permissions & KeptModeBits});
            // The folder is walked right after it is added, so its children follow it in Plan.
            if (folder) WalkRemote(from, to);
        }
    }

    // An entry of a folder being walked, as the side it is read from sees it.
    struct TWalkEntry {
        // The default Other is what an entry that vanished before it could be examined keeps.
        enum TType { Folder, File, Link, Other } Type = Other;
        uint64_t Size = 0;
        uint32_t Mode = 0;
    };

    // Plans the tree below rootFrom, a folder at a time; list(from, entry) calls
    // entry(name, what) for each entry of the folder, or fails and returns.
    template <class TList>
    void Walk(const std::string& rootFrom, const std::string& rootTo, const TList& list) {
        // Depth-first with an explicit stack of source and target pairs; a folder that Place turns
        // down is never pushed, so its subtree is neither planned nor asked about.
        std::vector<std::pair<std::string, std::string>> pending{{rootFrom, rootTo}};
        while (!pending.empty() && !Stopped()) {
            // A copy, not a reference: pop_back destroys the element, and the callback pushes
            // more.
            const auto [from, to] = pending.back();
            pending.pop_back();
            list(from, [&](const std::string& name, const TWalkEntry& e) {
                const std::string childFrom = JoinPath(from, name);
                std::string childTo;
                switch (e.Type) {
                case TWalkEntry::Folder:
                    // Returns only from this entry's callback; the listing goes on.
                    if (!Place(to, name, true, childTo)) return;
                    Add({childFrom, childTo, true, 0, e.Mode});
                    pending.emplace_back(childFrom, childTo);
                    break;
                case TWalkEntry::File:
                    if (Place(to, name, false, childTo))
                        Add({childFrom, childTo, false, e.Size, e.Mode});
                    break;
                case TWalkEntry::Link:
                    SkipLink(childFrom);
                    break;
                case TWalkEntry::Other:
                    ++Outcome.Skipped; // devices, sockets, pipes; gone meanwhile
                    break;
                }
            });
        }
    }

    // Inside a tree, links to folders are skipped: they may lead back up the tree.
    void WalkRemote(const std::string& rootFrom, const std::string& rootTo) {
        // Lists one remote folder and hands each entry on to Walk's callback.
        Walk(rootFrom, rootTo, [this](const std::string& from, const auto& entry) {
            sftp_dir dir = sftp_opendir(Sftp, from.c_str());
            if (!dir) {
                Fail(RemoteFailure(Sftp, "Cannot list " + from));
                return;
            }
            // Checked per entry, so a cancel ends a long listing early.
            while (!Stopped()) {
                TRemoteAttributes a(sftp_readdir(Sftp, dir));
                if (!a) break;
                // A null name becomes "", which SafeEntryName refuses.
                const std::string name = a->name ? a->name : "";
                if (name == "." || name == "..") continue;
                if (!SafeEntryName(name)) {
                    Refuse(name);
                    continue;
                }
                // TypeOf marks a link as Link before its target is looked at.
                TWalkEntry e{TypeOf(a->type), a->size, a->permissions & KeptModeBits};
                // A link to a file brings its content (written under the link's own name,
                // inside the target folder); a link to a folder may lead back up the tree.
                if (a->type == SSH_FILEXFER_TYPE_SYMLINK) {
                    const std::string path = JoinPath(from, name);
                    TRemoteAttributes target(sftp_stat(Sftp, path.c_str()));
                    // A link whose target cannot be read, or is not a regular file, stays Link and
                    // is skipped.
                    if (target && target->type == SSH_FILEXFER_TYPE_REGULAR)
                        e = {TWalkEntry::File, target->size, target->permissions & KeptModeBits};
                }
                entry(name, e);
            }
            // A listing that ended before end-of-folder fails, unless it ended because the job
            // stopped.
            if (!sftp_dir_eof(dir) && !Stopped()) Fail(RemoteFailure(Sftp, "Cannot list " + from));
            sftp_closedir(dir);
        });
    }

    // Maps an SFTP file type to a walk entry type; every unlisted type becomes Other.
    static TWalkEntry::TType TypeOf(uint8_t remoteType) {
        switch (remoteType) {
        case SSH_FILEXFER_TYPE_DIRECTORY:
            return TWalkEntry::Folder;
        case SSH_FILEXFER_TYPE_REGULAR:
            return TWalkEntry::File;
        case SSH_FILEXFER_TYPE_SYMLINK:
            return TWalkEntry::Link;
        default:
            return TWalkEntry::Other;
        }
    }

    // Also the source of a local copy, whichever way it goes.
    void PlanUpload() {
        for (const std::string& name : Request.Names) {
            if (Stopped()) return;
            if (!SafeEntryName(name)) {
                Refuse(name);
                continue;
            }
            const std::string from = JoinPath(Request.SourceFolder, name);
            struct stat st {};
            // stat follows a link given as a top entry.
            if (::stat(from.c_str(), &st) != 0) {
                Fail(LocalFailure("Cannot read " + from, errno));
                continue;
            }
            const bool folder = S_ISDIR(st.st_mode);
            if (!folder && !S_ISREG(st.st_mode)) {
                Fail({ErrorLocalFile, from + " is not a regular file.", false});
                continue;
            }
            std::string to;
            if (!Place(Request.TargetFolder, name, folder, to)) continue;
            // Folders plan size 0; a file's size is taken now and counted in BytesTotal.
            Add({from, to, folder, folder ? 0 : uint64_t(st.st_size),
                 uint32_t(st.st_mode & KeptModeBits)});
            if (folder) WalkLocal(from, to);
        }
    }

    // Links inside the tree are skipped: followed, a link to a private file elsewhere
    // would send that file; recreated, it would point at whatever the other side has there.
    void WalkLocal(const std::string& rootFrom, const std::string& rootTo) {
        // Lists one local folder; entries come out in readdir order.
        Walk(rootFrom, rootTo, [this](const std::string& from, const auto& entry) {
            DIR* dir = ::opendir(from.c_str());
            if (!dir) {
                Fail(LocalFailure("Cannot list " + from, errno));
                return;
            }
            while (const dirent* found = ::readdir(dir)) {
                const std::string name = found->d_name;
                if (name == "." || name == "..") continue;
                struct stat st {};
                TWalkEntry e; // gone meanwhile: skipped
                // lstat, so a link is classified as Link rather than followed.
                if (::lstat(JoinPath(from, name).c_str(), &st) == 0) {
                    e.Type = S_ISLNK(st.st_mode)   ? TWalkEntry::Link
                             : S_ISDIR(st.st_mode) ? TWalkEntry::Folder
                             : S_ISREG(st.st_mode) ? TWalkEntry::File
                                                   : TWalkEntry::Other;
                    e.Size = e.Type == TWalkEntry::File ? uint64_t(st.st_size) : 0;
                    e.Mode = uint32_t(st.st_mode & KeptModeBits);
                }
                entry(name, e);
            }
            ::closedir(dir);
        });
    }

    // Unless now is set, calls closer than ProgressInterval to the last report are dropped: calls
    // at 0, 40 and 120 ms send only 0 and 120.
    void Report(bool now) {
        if (!Hooks.Progress) return;
        const auto at = Clock::now();
        if (!now && at - LastReport < ProgressInterval) return;
        LastReport = at;
        Hooks.Progress(Progress);
    }

    // Base sums the planned sizes of finished files, so per-file progress is added on top of it.
    void FileDone(uint64_t size) {
        Base += size;
        Progress.BytesDone = Base;
        ++Progress.FilesDone;
        Report(false);
    }

    // Maps a position inside the current file onto the whole job: with Base 1000 and position 250,
    // BytesDone is 1250.
    TTransferCallbacks FileCallbacks() {
        TTransferCallbacks callbacks;
        callbacks.Cancelled = Hooks.Cancelled;
        callbacks.Temporaries = Hooks.Temporaries;
        callbacks.Progress = [this](uint64_t position, uint64_t) {
            Progress.BytesDone = Base + position;
            Report(false);
        };
        return callbacks;
    }

    // An existing folder merges and keeps its permissions; a new one gets the
    // source's once filled (a read-only folder could not be filled).
    bool MakeFolder(const TPlanned& item) {
        // Example: source mode 0555 is created as 0755 and set back to 0555 by GiveFolderModes.
        const mode_t filling = mode_t((item.Mode | FillingFolderBits) & KeptModeBits);
        if (TargetHere) {
            if (::mkdir(item.To.c_str(), filling) == 0) {
                // Only folders this job created get their modes later; the pointer into Plan stays
                // valid because Plan is not changed during Execute.
                MadeFolders.push_back(&item);
                return true;
            }
            // mkdir failing because a folder is already there counts as success, and the trees
            // merge.
            if (LocalKind(item.To) == TKind::Folder) return true;
            Fail(LocalFailure("Cannot create the folder " + item.To, errno));
            return false;
        }
        // Remote creation follows the same rules as local creation.
        if (sftp_mkdir(Sftp, item.To.c_str(), filling) == 0) {
            MadeFolders.push_back(&item);
            return true;
        }
        TRemoteAttributes a(sftp_stat(Sftp, item.To.c_str()));
        if (a && a->type == SSH_FILEXFER_TYPE_DIRECTORY) return true;
        Fail(RemoteFailure(Sftp, "Cannot create the folder " + item.To));
        return false;
    }

    // Deepest first: a parent without search permission would hide its children.
    void GiveFolderModes() {
        // Reverse creation order is reverse Plan order, so children come before their parents.
        for (auto it = MadeFolders.rbegin(); it != MadeFolders.rend(); ++it) {
            // A lost session stops the mode pass; a plain cancel does not.
            if (Outcome.Lost) return;
            const TPlanned& item = **it;
            const mode_t mode = mode_t(item.Mode & KeptModeBits);
            if (TargetHere ? ::chmod(item.To.c_str(), mode) != 0
                           : sftp_chmod(Sftp, item.To.c_str(), mode) < 0)
                Fail(TargetHere ? LocalFailure("Cannot set the permissions of " + item.To, errno)
                                : RemoteFailure(Sftp, "Cannot set the permissions of " + item.To));
        }
    }

    // Folder modes are applied even after Move stopped on a cancel, so folders made before it get
    // their source's mode.
    void Execute() {
        Move();
        GiveFolderModes();
    }

    // A first pass creates every folder and sorts the files, so each folder exists before any file
    // goes into it.
    void Move() {
        std::vector<TBatchFile> small;
        std::vector<const TPlanned*> whole;
        for (const TPlanned& item : Plan) {
            if (Stopped()) return;
            if (item.Folder) {
                MakeFolder(item);
            } else if (Download && !Local && item.Size < BatchFileBytes) {
                small.push_back({item.From, item.To, item.Size, item.Mode});
            } else {
                whole.push_back(&item);
            }
        }
        if (!small.empty() && !Stopped()) {
            Progress.Current = small.front().Remote;
            const TTransferResult ended = DownloadSmallFiles(
                Sftp, small, Hooks.Cancelled,
                [&](std::size_t index, const TTransferResult& result, bool wrongSize) {
                    if (wrongSize) {
                        // Kept in Again as copies because whole holds pointers and small is local
                        // to Move.
                        Again.push_back({small[index].Remote, small[index].Local, false,
                                         small[index].Size, small[index].Mode});
                        return;
                    }
                    // A failed file is still counted as done, so FilesDone can reach FilesTotal.
                    if (result.Code != 0) Fail(result);
                    Progress.Current = small[index].Remote;
                    FileDone(small[index].Size);
                },
                Hooks.Temporaries);
            if (ended.Code != 0) Fail(ended);
            // Pointers are taken only after the batch ends, when Again no longer grows and its
            // elements no longer move.
            for (const TPlanned& item : Again)
                whole.push_back(&item);
        }
        for (const TPlanned* item : whole) {
            if (Stopped()) return;
            // Current always shows the remote path, or the target path for a local copy.
            Progress.Current = Download ? item->From : item->To;
            Report(true);
            TTransferResult result;
            if (Local) {
                result = CopyLocalFile(item->From, item->To, item->Mode, FileCallbacks());
            } else if (Download) {
                TSFTPClient::TRemoteStamp stamp;
                result =
                    DownloadFile(Sftp, item->From, item->To, FileCallbacks(), stamp, item->Mode);
            } else {
                TUploadModes modes;
                modes.NewFileLocal = true;
                modes.ExistingLocal = true;
                modes.Sync = false;
                result = UploadFile(Sftp, item->From, item->To, FileCallbacks(), modes);
            }
            if (result.Code != 0) Fail(result);
            // On a stop, BytesDone falls back to the finished files, dropping the partial file's
            // bytes.
            if (Stopped()) {
                Progress.BytesDone = Base;
                return;
            }
            // A failed file is counted as done too, with its planned size.
            FileDone(item->Size);
        }
    }

    sftp_session Sftp;
    // References to the caller's request and hooks; valid only during Run.
    const TTransferRequest& Request;
    const TJobHooks& Hooks;
    const bool Download;
    // Both ends are on this machine, so this is a plain copy.
    const bool Local;      // both ends on this machine: a plain copy
    const bool TargetHere; // the target folder is on this machine
    std::vector<TPlanned> Plan;
    std::vector<TPlanned> Again; // small files whose size changed since they were listed
    // Points into Plan, in creation order.
    std::vector<const TPlanned*> MadeFolders;
    // Cached listings of remote target folders, by folder path and then by name; used only when
    // the target is remote.
    std::map<std::string, std::unordered_map<std::string, TKind>> RemoteFolders;
    // Set by the first non-Cancel answer given for all.
    std::optional<TConflictAnswer> AnswerForAll;
    bool Cancelled = false;
    TJobOutcome Outcome;
    // Failures beyond MaxListedFailures, counted but not listed.
    int Unlisted = 0;
    TJobProgress Progress;
    // Bytes of the files finished so far.
    uint64_t Base = 0;
    Clock::time_point LastReport{};
};

} // namespace

TJobOutcome RunTransferJob(sftp_session sftp, const TTransferRequest& request,
                           const TJobHooks& hooks) {
    // A null session would select TJob's local copy mode, so the job is refused here instead.
    if (!sftp) {
        TJobOutcome outcome;
        outcome.Code = ErrorNotConnected;
        outcome.Text = "Not connected.";
        return outcome;
    }
    return TJob(sftp, request, hooks).Run();
}

TJobOutcome RunLocalCopyJob(const TTransferRequest& request, const TJobHooks& hooks) {
    // The null session selects local copy mode.
    return TJob(nullptr, request, hooks).Run();
}

} // namespace korvane
