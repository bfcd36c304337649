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

struct TTempFolder {
    std::string Path;
    // The prefix names the folder under /tmp, so that a leftover tells which test made it.
    explicit TTempFolder(const std::string& prefix = "kv-data") {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a folder " + pattern + ": " +
                                     std::strerror(errno));
        Path = pattern;
    }
    ~TTempFolder() {
        std::error_code ignored; // a test that failed half-way may have removed it already
        std::filesystem::remove_all(Path, ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    std::string File(const std::string& name) const { return Path + "/" + name; }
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
