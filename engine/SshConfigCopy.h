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
    const std::string& File() const { return TopFile; }
    // What was left out, each kind once, in the order met ("Match exec", "LocalCommand").
    const std::vector<std::string>& Ignored() const { return Left; }

private:
    std::string Copy(const std::string& file, int depth, std::vector<std::string>& stack);
    void Note(const std::string& what);

    std::string Folder;
    std::string TopFile;
    std::vector<std::string> Left;
    int Copies = 0;
};

} // namespace korvane
