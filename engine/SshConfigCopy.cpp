#include "engine/SshConfigCopy.h"

#include "config/TextLines.h"
#include "engine/SshConfigLine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane {
namespace {

// Hides the block of a Match line that would run a command: no host name matches.
constexpr const char* NoHostLine = "Host !*";

bool WriteAll(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return done == text.size();
}

int RemoveEntry(const char* path, const struct stat*, int, FTW*) {
    return ::remove(path);
}

} // namespace

TSshConfigCopy::TSshConfigCopy(const std::string& file) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvane-ssh-XXXXXX";
    if (!::mkdtemp(pattern.data())) return; // 0700
    Folder = pattern;
    std::vector<std::string> stack;
    TopFile = Copy(file, 0, stack);
}

TSshConfigCopy::~TSshConfigCopy() {
    if (!Folder.empty()) ::nftw(Folder.c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS);
}

// The copy's path, or "" for a file that is missing, unreadable, or already being copied
// further up (a file including itself).
std::string TSshConfigCopy::Copy(const std::string& file, int depth,
                                 std::vector<std::string>& stack) {
    const std::string real = ConfigFileIdentity(file);
    if (Copies >= MaxSshConfigFiles || depth > MaxSshIncludeDepth ||
        std::find(stack.begin(), stack.end(), real) != stack.end())
        return {};
    std::string text;
    try {
        if (!ReadFileIfExists(file, text)) return {};
    } catch (const std::exception&) {
        return {}; // unreadable: as libssh, read on without it
    }
    const std::string copy = Folder + "/" + std::to_string(Copies++);
    stack.push_back(real);
    std::string out;
    TLineReader lines(text);
    std::string_view line;
    TSshConfigLine parsed;
    int includes = 0;
    while (lines.Next(line)) {
        if (!ParseSshConfigLine(line, parsed)) {
            out.append(line).push_back('\n');
            continue;
        }
        if (!CommandOfLine(parsed).empty()) {
            out += parsed.Keyword == "match" ? NoHostLine : "# left out";
            out.push_back('\n');
            continue;
        }
        if (parsed.Keyword != "include") {
            out.append(line).push_back('\n');
            continue;
        }
        // libssh reads the files of one Include in glob order: a folder of copies named so.
        const std::string folder = copy + "." + std::to_string(includes++);
        ::mkdir(folder.c_str(), 0700);
        int n = 0;
        for (const std::string& pattern : parsed.Args)
            for (const std::string& included : IncludedFiles(pattern)) {
                const std::string nested = Copy(included, depth + 1, stack);
                char name[16];
                std::snprintf(name, sizeof name, "/%05d", n++);
                if (!nested.empty()) ::rename(nested.c_str(), (folder + name).c_str());
            }
        out += "Include \"" + folder + "/*\"\n";
    }
    stack.pop_back();
    return WriteAll(copy, out) ? copy : std::string();
}

} // namespace korvane
