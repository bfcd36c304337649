// A time-based one-time-password secret of the test account for pam_oath (a
// TSshdPeer's pamAuth), and the code oathtool makes of it now. pam_oath refuses a
// code it has seen, and notes it in the users file: one file for each peer.
#pragma once

#include "tests/peers/PeerProcess.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace korvane::testpeers {

struct TOathUser {
    TPeerFolder Folder;
    std::string Secret = "3132333435363738393031323334353637383930";
    std::string UsersFile = Folder.File("oath-users");

    explicit TOathUser(const std::string& login) {
        WriteTextFile(UsersFile, "HOTP/T30 " + login + " - " + Secret + "\n", 0600);
    }
    // The PAM line that asks for the code ("One-time password (OATH) for `LOGIN': ").
    std::string PamLine() const {
        return "auth required pam_oath.so usersfile=" + UsersFile + " window=20\n";
    }
    std::string Code() const {
        std::string code;
        if (FILE* pipe = ::popen(("oathtool --totp " + Secret).c_str(), "r")) {
            char buffer[64];
            while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
                code.append(buffer, n);
            if (::pclose(pipe) != 0) code.clear();
        }
        code = code.substr(0, code.find('\n'));
        if (code.empty()) throw std::runtime_error("oathtool failed");
        return code;
    }
};

} // namespace korvane::testpeers
