// A copy of an ssh config file for libssh's parser without the lines that would
// run a program: libssh 0.10 runs a Match exec command while it parses, once per
// read and per include level. Such a Match line becomes one that matches no host
// (its block never applies), LocalCommand and KnownHostsCommand lines are left out,
// and each Include points at filtered copies of the files it names.
#pragma once

#include <string>
#include <vector>

namespace korvane {

class TSshConfigCopy {
public:
    // Copies into a private temporary folder, removed with this object.
    explicit TSshConfigCopy(const std::string& file);
    ~TSshConfigCopy();
    TSshConfigCopy(const TSshConfigCopy&) = delete;
    TSshConfigCopy& operator=(const TSshConfigCopy&) = delete;

    // The copy to hand to libssh; "" when the file is missing or cannot be copied.
    // (TSshHostIndex::Ignored() names what was left out.)
    const std::string& File() const { return TopFile; }

private:
    std::string Copy(const std::string& file, int depth, std::vector<std::string>& stack);

    std::string Folder;
    std::string TopFile;
    int Copies = 0;
};

} // namespace korvane
