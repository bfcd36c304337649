/*
 * Starts each proxy daemon on a loopback port from FreePort, trying a new port when the daemon
 * does not come up listening. Each constructor hands StartOnFreePort a lambda that builds the
 * daemon's arguments for a given port, and for tinyproxy also writes its config file.
 * TSshSocksPeer first makes a key pair and authorizes its public key on the given sshd, so that
 * ssh can log in before its forwarding port opens.
 */
#include "tests/peers/ProxyPeers.h"

#include <cstdlib>
#include <stdexcept>

namespace korvane::testpeers {
namespace {

constexpr int StartAttempts = 5; // a port taken between FreePort() and bind

// Every attempt appends to the same log, so the error thrown after the last attempt carries the
// output of all of them.
template <typename MakeArgs>
int StartOnFreePort(TPeerProcess& process, const std::string& log, MakeArgs makeArgs) {
    for (int attempt = 0; attempt < StartAttempts; ++attempt) {
        int port = FreePort();
        process.Start(makeArgs(port), log);
        if (process.WaitUntilListening(port)) return port;
        process.Stop();
    }
    throw std::runtime_error("proxy did not start: " + ReadTextFile(log));
}

} // namespace

TMicrosocksPeer::TMicrosocksPeer(const std::string& login, const std::string& password) {
    ListenPort = StartOnFreePort(Process, Temp.File("microsocks.log"), [&](int port) {
        std::vector<std::string> args{"/usr/bin/microsocks", "-i", "127.0.0.1", "-p",
                                      std::to_string(port)};
        // The password is passed only together with a login; without a login microsocks starts
        // with no credentials at all.
        if (!login.empty()) args.insert(args.end(), {"-u", login, "-P", password});
        return args;
    });
}

TSshSocksPeer::TSshSocksPeer(TSshdPeer& sshd) {
    std::string key = Temp.File("client_key");
    // An empty passphrase lets the later BatchMode ssh use the key without a prompt.
    std::string command = "ssh-keygen -q -N '' -t ed25519 -f '" + key + "' </dev/null >/dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("ssh-keygen failed");
    std::string pub = ReadTextFile(key + ".pub");
    // Trailing line ends are trimmed so AuthorizeKey gets the key as a single line.
    while (!pub.empty() && (pub.back() == '\n' || pub.back() == '\r'))
        pub.pop_back();
    sshd.AuthorizeKey(pub);
    // ExitOnForwardFailure makes ssh exit when the -D port is taken, so WaitUntilListening sees it
    // end and a new port is tried; BatchMode, -F /dev/null and the host key options keep ssh from
    // prompting or reading user settings.
    ListenPort = StartOnFreePort(Process, Temp.File("ssh.log"), [&](int port) {
        return std::vector<std::string>{"/usr/bin/ssh",
                                        "-N",
                                        "-F",
                                        "/dev/null",
                                        "-i",
                                        key,
                                        "-o",
                                        "BatchMode=yes",
                                        "-o",
                                        "StrictHostKeyChecking=no",
                                        "-o",
                                        "UserKnownHostsFile=/dev/null",
                                        "-o",
                                        "ExitOnForwardFailure=yes",
                                        "-p",
                                        std::to_string(sshd.Port()),
                                        "-D",
                                        "127.0.0.1:" + std::to_string(port),
                                        sshd.User().Name + "@127.0.0.1"};
    });
}

TTinyproxyPeer::TTinyproxyPeer(int connectPort, const std::string& login,
                               const std::string& password) {
    ListenPort = StartOnFreePort(Process, Temp.File("tinyproxy.log"), [&](int port) {
        // The config is written again on each attempt, since the port is part of it; ConnectPort
        // limits CONNECT to the one target port.
        std::string config = "Port " + std::to_string(port) +
                             "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 60\nMaxClients 20\n"
                             "ConnectPort " +
                             std::to_string(connectPort) +
                             "\n"
                             "LogLevel Info\nLogFile \"" +
                             Temp.File("tinyproxy.out") + "\"\n";
        if (!login.empty()) config += "BasicAuth " + login + " " + password + "\n";
        WriteTextFile(Temp.File("tinyproxy.conf"), config, 0644);
        // -d keeps tinyproxy in the foreground, so the pid that Stop signals stays the daemon's
        // own.
        return std::vector<std::string>{"/usr/bin/tinyproxy", "-d", "-c",
                                        Temp.File("tinyproxy.conf")};
    });
}

} // namespace korvane::testpeers
