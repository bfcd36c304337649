#include "config/StaleTemporaries.h"

#include "config/AtomicFile.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane {
namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::size_t kUniqueLength = 6; // mkstemp's XXXXXX

bool IsTemporaryOf(std::string_view entry, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (entry.size() != name.size() + kTemporaryMark.size() + kUniqueLength) continue;
        if (entry.substr(0, name.size()) != name) continue;
        if (entry.substr(name.size(), kTemporaryMark.size()) != kTemporaryMark) continue;
        bool unique = true;
        for (char c : entry.substr(name.size() + kTemporaryMark.size()))
            unique = unique && std::isalnum(static_cast<unsigned char>(c));
        if (unique) return true;
    }
    return false;
}

// Ours and abandoned: a regular file of this user that no save holds locked.
bool IsStale(int dirFd, const char* entry) {
    int fd = ::openat(dirFd, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                 ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return stale;
}

constexpr std::string_view kUniqueAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kJournalPrefix = "transfers-";
constexpr std::string_view kJournalSuffix = ".journal";
constexpr std::string_view kLocalTag = "local";
constexpr std::string_view kRemoteTag = "remote";

// Bytes of a path that would break a line of the journal are written as %XX.
std::string Escape(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (c <= ' ' || c == '%' || c == 0x7f) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

bool Unescape(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        unsigned value = 0;
        if (i + 2 >= text.size()) return false;
        const auto [end, error] =
            std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
        if (error != std::errc() || end != text.data() + i + 3) return false;
        out += char(value);
        i += 2;
    }
    return true;
}

std::string Line(const TTransferTemporary& t) {
    if (t.Remote)
        return std::string(kRemoteTag) + " " + Escape(t.Host) + " " + Escape(t.Path) + "\n";
    return std::string(kLocalTag) + " " + Escape(t.Path) + "\n";
}

// The entries of a journal's text; lines it cannot read are passed over.
std::vector<TTransferTemporary> ParseJournal(std::string_view text) {
    std::vector<TTransferTemporary> entries;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        std::vector<std::string_view> words;
        while (!line.empty()) {
            const std::size_t space = line.find(' ');
            words.push_back(line.substr(0, space));
            line.remove_prefix(space == std::string_view::npos ? line.size() : space + 1);
        }
        TTransferTemporary t;
        if (words.size() == 2 && words[0] == kLocalTag && Unescape(words[1], t.Path)) {
            entries.push_back(std::move(t));
        } else if (words.size() == 3 && words[0] == kRemoteTag && Unescape(words[1], t.Host) &&
                   Unescape(words[2], t.Path)) {
            t.Remote = true;
            entries.push_back(std::move(t));
        }
    }
    return entries;
}

// The kernel's start time of a process (in clock ticks since boot): with the pid
// it names one process, even after the pid is used again. 0 when unknown.
unsigned long long StartTime(pid_t pid) {
    std::string text;
    try {
        if (!ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", text)) return 0;
    } catch (const TFileError&) {
        return 0;
    }
    // The name in parentheses may hold spaces; the start time is the 20th field after it.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::string_view rest = std::string_view(text).substr(close + 1);
    for (int field = 0; field < 20; ++field) {
        const std::size_t space = rest.find(' ', 1);
        if (space == std::string_view::npos) return 0;
        rest.remove_prefix(space);
    }
    rest.remove_prefix(1);
    unsigned long long value = 0;
    std::from_chars(rest.data(), rest.data() + rest.size(), value);
    return value;
}

struct TJournalName {
    pid_t Pid = 0;
    unsigned long long Start = 0;
};

// This machine's name: a config folder in a shared home may hold the journals of
// processes on other machines, whose process ids say nothing here.
std::string MachineName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
    std::string text = Escape(name);
    for (char& c : text)
        if (c == '/' || c == '%') c = '_';
    return text;
}

// "transfers-PID-START-N@HOST.journal": N tells apart the journals of one process.
// Only those of this machine are taken.
bool ParseJournalName(std::string_view name, TJournalName& out) {
    if (!name.starts_with(kJournalPrefix) || !name.ends_with(kJournalSuffix)) return false;
    name.remove_prefix(kJournalPrefix.size());
    name.remove_suffix(kJournalSuffix.size());
    const std::size_t at = name.find('@');
    if (at == std::string_view::npos || name.substr(at + 1) != MachineName()) return false;
    name = name.substr(0, at);
    unsigned long long numbers[3] = {};
    for (int i = 0; i < 3; ++i) {
        const auto [end, error] =
            std::from_chars(name.data(), name.data() + name.size(), numbers[i]);
        if (error != std::errc() || end == name.data()) return false;
        name.remove_prefix(std::size_t(end - name.data()));
        if (i < 2 && !name.starts_with('-')) return false;
        if (i < 2) name.remove_prefix(1);
    }
    if (!name.empty() || numbers[0] == 0 || numbers[0] > 0x7fffffffULL) return false;
    out.Pid = pid_t(numbers[0]);
    out.Start = numbers[1];
    return true;
}

bool Running(const TJournalName& journal) {
    if (journal.Start != 0) return StartTime(journal.Pid) == journal.Start;
    return ::kill(journal.Pid, 0) == 0 || errno == EPERM; // no /proc: the pid alone
}

// A transfer's temporary as a killed transfer leaves it; the file itself, never a link.
bool RemoveTransferTemporary(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!IsTransferTempName(name)) return false;
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return false;
    const bool removed = IsStale(dirFd, name.c_str()) && ::unlinkat(dirFd, name.c_str(), 0) == 0;
    ::close(dirFd);
    return removed;
}

// The journals in folder that no running process writes, by file name.
std::vector<std::string> GoneJournals(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        TJournalName journal;
        if (ParseJournalName(entry->d_name, journal) && !Running(journal))
            names.push_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

std::string JoinFolder(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

void Rewrite(const std::string& path, const std::vector<TTransferTemporary>& entries) {
    try {
        if (entries.empty()) {
            ::unlink(path.c_str());
            return;
        }
        std::string text;
        for (const TTransferTemporary& t : entries)
            text += Line(t);
        WriteFileAtomically(path, text);
    } catch (const TFileError&) {
        // Left as it was: tried again at the next start.
    }
}

std::vector<TTransferTemporary> ReadJournal(const std::string& path) {
    std::string text;
    try {
        if (!ReadWholeFile(path, text)) return {};
    } catch (const TFileError&) {
        return {};
    }
    return ParseJournal(text);
}

} // namespace

std::string RandomTransferTempName() {
    // Seeded once from the system; names are made on several workers at once.
    static std::mutex lock;
    static std::mt19937_64 engine{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kUniqueAlphabet.size() - 1);
    std::string name(TransferTempPrefix);
    std::lock_guard guard(lock);
    for (std::size_t i = 0; i < kUniqueLength; ++i)
        name += kUniqueAlphabet[pick(engine)];
    return name;
}

bool IsTransferTempName(std::string_view name) {
    if (name.size() != TransferTempPrefix.size() + kUniqueLength ||
        !name.starts_with(TransferTempPrefix))
        return false;
    for (char c : name.substr(TransferTempPrefix.size()))
        if (kUniqueAlphabet.find(c) == std::string_view::npos) return false;
    return true;
}

TTransferJournal::TTransferJournal(std::string folder) : ConfigFolder(std::move(folder)) {
    static std::atomic<unsigned> made{0};
    const pid_t pid = ::getpid();
    File =
        JoinFolder(ConfigFolder, std::string(kJournalPrefix) + std::to_string(pid) + "-" +
                                     std::to_string(StartTime(pid)) + "-" + std::to_string(made++) +
                                     "@" + MachineName() + std::string(kJournalSuffix));
}

void TTransferJournal::Note(const std::vector<TTransferTemporary>& temporaries, bool made) {
    if (temporaries.empty()) return;
    std::lock_guard guard(Lock);
    for (const TTransferTemporary& t : temporaries) {
        const std::string line = Line(t);
        if (made) {
            ++Lines[line];
        } else if (auto it = Lines.find(line); it != Lines.end() && --it->second == 0) {
            Lines.erase(it);
        }
    }
    Write();
}

// Replaced whole through a temporary, as WriteFileAtomically does, but not synced:
// it is written before and after every file, and a power cut takes the
// temporaries it names with it. A failure only costs the cleanup after a kill.
void TTransferJournal::Write() {
    if (Lines.empty()) {
        ::unlink(File.c_str());
        return;
    }
    std::string text;
    for (const auto& [line, count] : Lines)
        text += line;
    std::string temp = File + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC); // 0600
    if (fd < 0) return;
    ::flock(fd, LOCK_EX); // not taken for a killed save's leftover meanwhile
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    if (!written || ::rename(temp.c_str(), File.c_str()) != 0) ::unlink(temp.c_str());
    ::close(fd);
}

TTransferCleanup RemoveKilledTransfers(const std::string& folder) {
    TTransferCleanup cleanup;
    const std::vector<std::string> gone = GoneJournals(folder);
    for (const std::string& name : gone) {
        const std::string path = JoinFolder(folder, name);
        std::vector<TTransferTemporary> left;
        for (TTransferTemporary& t : ReadJournal(path)) {
            if (t.Remote)
                left.push_back(std::move(t));
            else if (RemoveTransferTemporary(t.Path))
                ++cleanup.Removed;
        }
        Rewrite(path, left);
        cleanup.RemoteLeft.insert(cleanup.RemoteLeft.end(), left.begin(), left.end());
    }
    // A journal's own save killed half-way.
    RemoveStaleTemporaries(folder, gone);
    return cleanup;
}

std::vector<std::string> TakeRemoteTemporaries(const std::string& folder, const std::string& host) {
    std::vector<std::string> taken;
    for (const std::string& name : GoneJournals(folder)) {
        const std::string path = JoinFolder(folder, name);
        std::vector<TTransferTemporary> entries = ReadJournal(path), kept;
        for (TTransferTemporary& t : entries) {
            if (t.Remote && t.Host == host &&
                IsTransferTempName(t.Path.substr(t.Path.rfind('/') + 1)))
                taken.push_back(std::move(t.Path));
            else
                kept.push_back(std::move(t));
        }
        if (kept.size() != entries.size()) Rewrite(path, kept);
    }
    return taken;
}

int RemoveStaleTemporaries(const std::string& folder, const std::vector<std::string>& names) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return 0;
    const int dirFd = ::dirfd(dir);
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryOf(entry->d_name, names)) continue;
        if (IsStale(dirFd, entry->d_name) && ::unlinkat(dirFd, entry->d_name, 0) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

} // namespace korvane
