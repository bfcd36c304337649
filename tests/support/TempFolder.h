// A private temporary folder for one test, removed afterwards.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

namespace korvane::test {

class TTempFolder {
public:
    // The prefix names the folder under $TMPDIR (or /tmp), so that a leftover tells which
    // test made it. Owner-only unless a test's servers, which drop privileges, must read it.
    explicit TTempFolder(const std::string& prefix = "kv-data", mode_t mode = 0700) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a folder " + pattern + ": " +
                                     std::strerror(errno));
        if (mode != 0700) ::chmod(pattern.c_str(), mode);
        Folder = pattern;
    }
    ~TTempFolder() {
        std::error_code ignored; // a test that failed half-way may have removed it already
        std::filesystem::remove_all(Folder, ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    const std::string& Path() const { return Folder; }
    std::string File(const std::string& name) const { return Folder + "/" + name; }

private:
    std::string Folder;
};

inline void WriteRaw(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline mode_t ModeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

} // namespace korvane::test
