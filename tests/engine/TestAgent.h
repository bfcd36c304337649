// A throw-away ssh-agent and key files for tests against the real sshd.
#pragma once

#include "tests/peers/PeerProcess.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::testing {

// ssh-keygen writes FILE and FILE.pub; returns the public line.
inline std::string MakeKey(const std::string& file, const std::string& type,
                           const std::string& passphrase = "") {
    std::string command = "ssh-keygen -q -t " + type + " -N '" + passphrase + "' -C test -f " +
                          file + " </dev/null >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("ssh-keygen failed");
    return testpeers::ReadTextFile(file + ".pub");
}

// ssh-agent on a socket of its own, stopped by pid.
struct TAgent {
    testpeers::TPeerFolder Folder;
    testpeers::TPeerProcess Process;
    std::string Socket = Folder.File("agent.sock");
    TAgent() {
        Process.Start({"/usr/bin/ssh-agent", "-D", "-a", Socket}, Folder.File("agent.log"));
        struct stat info {};
        for (int i = 0; i < 3000 && ::stat(Socket.c_str(), &info) != 0; ++i)
            ::usleep(1000);
        ::setenv("SSH_AUTH_SOCK", Socket.c_str(), 1);
    }
    ~TAgent() { ::unsetenv("SSH_AUTH_SOCK"); }
    void Add(const std::string& file) {
        std::string command = "SSH_AUTH_SOCK=" + Socket + " ssh-add -q " + file + " 2>/dev/null";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("ssh-add failed");
    }
};

} // namespace korvane::testing
