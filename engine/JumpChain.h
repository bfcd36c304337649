// Jump hosts: each hop is an SSH login made through the one before, and the
// target's session runs over a direct-tcpip channel of the last hop. libssh runs
// a session over any socket, so each channel is relayed to one end of a
// socketpair by a thread of its own; the next session gets the other end.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvane {

struct TSshLoginParams;
class TSshLogin;

// One jump host and how to log in to it.
struct TJumpHop {
    std::string Host;
    int Port = 22;
    std::string Login;          // "": the config file's User, else the local user
    std::string Password;       // method 1; method 3: tried last, asked for when empty
    int Method = 3;             // as TSshLoginParams::Method
    std::string PrivateKeyText; // method 2
    std::string IdentityFile, IdentityPassphrase; // method 3
};

// Jumps before a connection, nearest first; more would be a loop.
constexpr size_t MaxJumpHops = 8;

// "[user@]host[:port],..." as ProxyJump writes it (IPv6 in brackets). False with a
// reason for a list that is empty or malformed.
bool ParseJumpList(const std::string& text, std::vector<TJumpHop>& hops, std::string& error);

class TJumpChain {
public:
    TJumpChain();
    ~TJumpChain(); // Close()
    TJumpChain(const TJumpChain&) = delete;
    TJumpChain& operator=(const TJumpChain&) = delete;

    // Blocking. Logs in to each hop with base's prompts, known hosts and time-out,
    // then opens a channel to host:port through the last. Returns a socket that
    // carries that channel (the caller owns it); -1 with ErrorCode/ErrorText.
    int Open(const std::vector<TJumpHop>& hops, const TSshLoginParams& base,
             const std::string& host, int port);
    void Abort(); // thread-safe
    void Close(); // stops the relays, ends the hops' sessions

    int ErrorCode = 0;
    std::string ErrorText;

private:
    struct THop;
    bool Fail(int code, const std::string& text);
    std::mutex HopsLock; // Abort() reads Hops while Open() grows it
    std::vector<std::unique_ptr<THop>> Hops;
    std::atomic<bool> Aborted{false};
};

} // namespace korvane
