// Files with random bytes, read back whole, and a folder tree as a map: what transfer and
// copy tests compare on both sides.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>

namespace korvane::test {

inline std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string data(size, '\0');
    for (char& c : data)
        c = char(random());
    return data;
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

// Every entry under root by its relative path (bytes): a file's content, or "/" for a folder.
inline std::map<std::string, std::string> FileTree(const std::string& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        tree[entry.path().native().substr(root.size() + 1)] =
            entry.is_directory() ? "/" : ReadBytes(entry.path().native());
    return tree;
}

} // namespace korvane::test
