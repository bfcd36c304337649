#include "tests/peers/TelnetdPeer.h"

#include <stdexcept>

namespace korvane::testpeers {
namespace {
constexpr int StartAttempts = 5; // a port taken between FreePort() and bind
}

TTelnetdPeer::TTelnetdPeer(const std::string& loginProgram) {
    for (int attempt = 0; attempt < StartAttempts; ++attempt) {
        ListenPort = FreePort();
        Process.Start({"/bin/busybox", "telnetd", "-F", "-p", std::to_string(ListenPort), "-b",
                       "127.0.0.1", "-l", loginProgram},
                      Temp.File("telnetd.log"));
        if (Process.WaitUntilListening(ListenPort)) return;
        Process.Stop();
    }
    throw std::runtime_error("telnetd did not start: " + ReadTextFile(Temp.File("telnetd.log")));
}

} // namespace korvane::testpeers
