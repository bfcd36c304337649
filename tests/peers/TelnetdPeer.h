// busybox telnetd on 127.0.0.1, running /bin/login (the test account logs in
// with its password) or a given program such as /bin/sh.
#pragma once

#include "tests/peers/PeerProcess.h"

#include <string>

namespace korvane::testpeers {

class TTelnetdPeer {
public:
    explicit TTelnetdPeer(
        const std::string& loginProgram = "/bin/login"); // throws when it does not start
    int Port() const { return ListenPort; }

private:
    TPeerFolder Temp;
    TPeerProcess Process;
    int ListenPort = 0;
};

} // namespace korvane::testpeers
