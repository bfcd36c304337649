/*
 * Sets up untrusted X11 forwarding over libssh, and Prepare must run first. Prepare reads DISPLAY,
 * has xauth write an untrusted cookie into a private temporary folder, reads that cookie back, and
 * draws a random cookie of the same length to show the server. Request sends the protocol and the
 * random cookie as hex. Accept joins each server-opened X11 channel to the local display, by unix
 * socket or by TCP. It hands the channel to the port forwards with a filter built on
 * SwapX11Cookie, which checks the client's setup against the random cookie and puts the real one
 * in its place.
 */
#include "engine/X11Forward.h"

#include "engine/AgentForward.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace korvane {
namespace {

// Display N over TCP is port 6000+N, so parsing caps display numbers at 65535-6000.
constexpr int X11BasePort = 6000;
// Fixed part of the client's connection setup; the 16-bit lengths of protocol name and data sit at
// offsets 6 and 8.
constexpr size_t SetupHeader = 12;
constexpr const char* CookieSeconds = "1200"; // as ssh: a stolen cookie soon stops working

// Rounds up to a multiple of four, as the setup's fields are padded: 5 gives 8, 8 stays 8.
size_t Padded(size_t n) {
    return (n + 3) & ~size_t(3);
}

// from_chars must consume every character, so "12x" and "" fail; negative values fail the range
// check.
bool ParseNumber(std::string_view text, int& value, int limit) {
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && at == end && value >= 0 && value <= limit;
}

// Lower-case, two digits per byte, high half first: byte 0xA5 gives "a5".
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

// Reverses Hex: empty or odd-length text fails, as does any pair from_chars cannot read whole in
// base 16; bytes may be partly filled on failure.
bool FromHex(const std::string& text, std::string& bytes) {
    if (text.empty() || text.size() % 2 != 0) return false;
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        int value = 0;
        auto [at, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        if (error != std::errc() || at != text.data() + i + 2) return false;
        bytes += static_cast<char>(value);
    }
    return true;
}

// Runs a program with its arguments (no shell); its output, false when it failed.
bool RunProgram(const std::vector<std::string>& args, std::string& output) {
    int pipe[2];
    // O_CLOEXEC keeps the pipe out of the child except as the stdout made by the dup2 below.
    if (::pipe2(pipe, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin and stderr go to /dev/null, so the child neither waits for input nor writes into the
    // terminal; only stdout comes back.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp searches PATH for argv[0].
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The parent's write end is closed right after spawning; otherwise the read loop would never
    // see end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    if (rc != 0) {
        ::close(pipe[0]);
        return false;
    }
    char buffer[4096];
    ssize_t n;
    // Reads to end of file, retrying reads a signal interrupted.
    while ((n = ::read(pipe[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) output.append(buffer, static_cast<size_t>(n));
    ::close(pipe[0]);
    int status = 0;
    // Reaps the child, repeating on EINTR; a nonzero exit or death by signal counts as failure.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A folder only this user can read, removed with what xauth left in it.
struct TPrivateFolder {
    std::string Path;
    TPrivateFolder() {
        // TMPDIR when set and nonempty, else /tmp; mkdtemp makes a 0700 folder with a unique
        // suffix, and on failure Path stays empty so the destructor does nothing.
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/korvane-x11-XXXXXX";
        if (::mkdtemp(pattern.data())) Path = pattern;
    }
    ~TPrivateFolder() {
        if (Path.empty()) return;
        // The names xauth may leave are unlinked first, since rmdir fails on a folder that is not
        // empty.
        for (const char* name : {"/xauthfile", "/xauthfile-c", "/xauthfile-l", "/xauthfile-n"})
            ::unlink((Path + name).c_str());
        ::rmdir(Path.c_str());
    }
};

} // namespace

bool ParseX11Display(const std::string& text, TX11Display& display, std::string& why) {
    // The last colon splits host from number: "host:10.0" gives host "host", display 10, screen 0.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        why = "DISPLAY \"" + text + "\" has no display number";
        return false;
    }
    display = {};
    const std::string host = text.substr(0, colon);
    std::string_view rest = std::string_view(text).substr(colon + 1);
    std::string_view screen;
    if (const size_t dot = rest.find('.'); dot != std::string_view::npos) {
        screen = rest.substr(dot + 1);
        rest = rest.substr(0, dot);
    }
    // A screen, when given, must be a number up to 65535; a trailing dot with no screen, as ":0.",
    // is refused.
    if (!ParseNumber(rest, display.Number, 65535 - X11BasePort) ||
        (!screen.empty() && !ParseNumber(screen, display.Screen, 65535)) ||
        (screen.empty() && text.back() == '.')) {
        why = "DISPLAY \"" + text + "\" is not understood";
        return false;
    }
    // An empty host or "unix" means the local socket, and Host then stays empty.
    display.Local = host.empty() || host == "unix";
    if (!display.Local) display.Host = host;
    return true;
}

TPortForwards::TFilterResult SwapX11Cookie(std::string& bytes, const std::string& protocol,
                                           const std::string& fakeData, const std::string& realData,
                                           std::string& why) {
    using R = TPortForwards::TFilterResult;
    if (bytes.size() < SetupHeader) return R::Wait;
    const char order = bytes[0];
    // The first byte gives the byte order, 'B' big-endian or 'l' little-endian; anything else is
    // no X11 setup.
    if (order != 'B' && order != 'l') {
        why = "X11 connection refused: not an X11 connection setup";
        return R::Refuse;
    }
    auto card16 = [&](size_t at) {
        const auto a = static_cast<unsigned char>(bytes[at]);
        const auto b = static_cast<unsigned char>(bytes[at + 1]);
        // A 16-bit field read in the client's byte order.
        return order == 'B' ? size_t(a << 8 | b) : size_t(b << 8 | a);
    };
    const size_t nameLength = card16(6), dataLength = card16(8);
    // Waits until header and both padded fields have come: name length 18 and data length 16 need
    // 12+20+16 = 48 bytes.
    const size_t dataAt = SetupHeader + Padded(nameLength);
    if (bytes.size() < dataAt + Padded(dataLength)) return R::Wait;
    // Compared in full whatever differs first: the time taken tells nothing of the cookie.
    unsigned char differs = nameLength != protocol.size() || dataLength != fakeData.size() ||
                            realData.size() != fakeData.size();
    // The loops run only when all lengths match, so indexing protocol and fakeData stays in range.
    if (!differs) {
        for (size_t i = 0; i < nameLength; ++i)
            differs |= static_cast<unsigned char>(bytes[SetupHeader + i] ^ protocol[i]);
        for (size_t i = 0; i < dataLength; ++i)
            differs |= static_cast<unsigned char>(bytes[dataAt + i] ^ fakeData[i]);
    }
    if (differs) {
        why = "X11 connection refused: wrong authentication";
        return R::Refuse;
    }
    // realData has fakeData's length, so the setup keeps its size and padding.
    bytes.replace(dataAt, dataLength, realData);
    return R::Pass;
}

bool TX11Forward::Prepare(std::string& why) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        why = "X11 not forwarded: DISPLAY is not set (no X server here)";
        return false;
    }
    DisplayText = display;
    if (!ParseX11Display(DisplayText, Target, why)) {
        why = "X11 not forwarded: " + why;
        return false;
    }
    // xauth does not know "unix:N" as the name of a local display.
    const std::string name = (Target.Local ? "" : Target.Host) + ":" +
                             std::to_string(Target.Number) + "." + std::to_string(Target.Screen);
    // The folder and what xauth wrote there go away when folder leaves scope, on every return
    // below.
    TPrivateFolder folder;
    if (folder.Path.empty()) {
        why = std::string("X11 not forwarded: no temporary folder: ") + std::strerror(errno);
        return false;
    }
    const std::string file = folder.Path + "/xauthfile";
    std::string output;
    // Asks for an untrusted cookie that expires after CookieSeconds.
    if (!RunProgram(
            {"xauth", "-f", file, "generate", name, ".", "untrusted", "timeout", CookieSeconds},
            output)) {
        why = "X11 not forwarded: xauth could not get a cookie from the X server at " +
              DisplayText + " (is it running?)";
        return false;
    }
    output.clear();
    std::vector<std::string> words;
    if (RunProgram({"xauth", "-f", file, "list", name}, output)) {
        // Only the first line counts, split on blanks and tabs; three words are expected, the last
        // being the cookie in hex.
        const std::string line = output.substr(0, output.find('\n'));
        for (size_t at = 0; at < line.size();) {
            const size_t start = line.find_first_not_of(" \t", at);
            if (start == std::string::npos) break;
            const size_t end = std::min(line.find_first_of(" \t", start), line.size());
            words.push_back(line.substr(start, end - start));
            at = end;
        }
    }
    if (words.size() != 3 || !FromHex(words[2], RealData)) {
        why = "X11 not forwarded: xauth gave no cookie for " + DisplayText;
        return false;
    }
    Protocol = words[1];
    // Same length as the real cookie, so the swap leaves the setup's layout unchanged.
    FakeData.resize(RealData.size());
    // A short read from getrandom counts as failure.
    if (::getrandom(FakeData.data(), FakeData.size(), 0) != ssize_t(FakeData.size())) {
        why = "X11 not forwarded: no random bytes";
        return false;
    }
    return true;
}

// The 0 is single_connection off, so the server may open several X11 channels; the cookie goes as
// hex.
bool TX11Forward::Request(ssh_channel channel) const {
    return ssh_channel_request_x11(channel, 0, Protocol.c_str(), Hex(FakeData).c_str(),
                                   Target.Screen) == SSH_OK;
}

ssh_channel TX11Forward::Accept(ssh_session session, TPortForwards& forwards) const {
    std::string why;
    int fd = -1;
    bool connecting = false;
    if (Target.Local) {
        // Local display: the socket /tmp/.X11-unix/X<N>.
        fd = ConnectUnixSocket(Target.SocketPath(), why);
    } else {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        // The port is always digits, hence AI_NUMERICSERV; only the first address found is tried.
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo* found = nullptr;
        const std::string port = std::to_string(X11BasePort + Target.Number);
        if (::getaddrinfo(Target.Host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
            why = "cannot find " + Target.Host;
        } else {
            // Nonblocking: EINPROGRESS means the connect finishes later, and connecting tells
            // Adopt so.
            fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd >= 0 && ::connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
                if (errno == EINPROGRESS) {
                    connecting = true;
                } else {
                    why = "cannot connect to " + DisplayText + ": " + std::strerror(errno);
                    ::close(fd);
                    fd = -1;
                }
            }
            ::freeaddrinfo(found);
        }
    }
    if (fd < 0) {
        // The failure is only noted; no channel is made.
        forwards.Note("X11: " + why);
        return nullptr;
    }
    ssh_channel channel = ssh_channel_new(session);
    // The filter holds its own copies of the cookies and does not refer to this object.
    auto filter = [protocol = Protocol, fake = FakeData, real = RealData](std::string& bytes,
                                                                          std::string& why) {
        return SwapX11Cookie(bytes, protocol, fake, real, why);
    };
    // When the channel cannot be made or Adopt refuses it, channel and socket are both released
    // here.
    if (!channel || !forwards.Adopt(channel, fd, "X11 " + DisplayText, filter, connecting)) {
        if (channel) ssh_channel_free(channel);
        ::close(fd);
        return nullptr;
    }
    return channel;
}

} // namespace korvane
