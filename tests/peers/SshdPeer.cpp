/*
 * Starts a private OpenSSH sshd for a test. The constructor can first write a PAM service file and
 * a renamed link to sshd. It then creates an empty authorized_keys file for the test account,
 * generates host keys and calls Launch() on fresh ports until one start succeeds. Launch()
 * rewrites sshd_config before every start, using ExtraConfig, the port, the paths in HostKeys and
 * fixed settings, so GenerateHostKeys() must have run first. ChangeHostKeys() regenerates the keys
 * and relaunches on the port it already has.
 */
#include "tests/peers/SshdPeer.h"

#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::testpeers {
namespace {

// A port grabbed by someone else between FreePort() and sshd's bind makes sshd exit.
constexpr int StartAttempts = 5;

// Any nonzero status from std::system becomes a runtime_error carrying the command text, including
// a shell that could not run the command.
void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

} // namespace

// An empty File means no PAM service was written, so there is nothing to unlink.
TSshdPeer::TPamService::~TPamService() {
    if (!File.empty()) ::unlink(File.c_str());
}

TSshdPeer::TSshdPeer(std::vector<std::string> hostKeyTypes, bool keyboardInteractive,
                     std::string extraConfig, std::string pamAuth)
    : TestUser(TTestUser::Load()), KeyTypes(std::move(hostKeyTypes)),
      KeyboardInteractive(keyboardInteractive), ExtraConfig(std::move(extraConfig)) {
    ::mkdir("/run/sshd", 0755); // privilege separation folder, on a tmpfs
    // The service name joins the process id with a counter kept for this process. For example, the
    // second such peer in pid 4321 is korvane-test-sshd-4321-2, so peers in one process get
    // distinct files under /etc/pam.d.
    if (!pamAuth.empty()) {
        static int services = 0;
        const std::string service =
            "korvane-test-sshd-" + std::to_string(::getpid()) + "-" + std::to_string(++services);
        Pam.File = "/etc/pam.d/" + service;
        WriteTextFile(Pam.File,
                      "# Written by a Korvane test for its own sshd; removed when it ends.\n" +
                          pamAuth +
                          "\naccount required pam_permit.so\nsession required pam_permit.so\n"
                          "password required pam_deny.so\n",
                      0644);
        // sshd is started through this link in the temp folder, and the link's file name equals
        // the PAM service name.
        SshdProgram = Temp.File(service);
        if (::symlink("/usr/sbin/sshd", SshdProgram.c_str()) != 0)
            throw std::runtime_error("cannot link " + SshdProgram);
        // This is appended after the caller's extraConfig. Because sshd keeps a keyword's first
        // value, a UsePAM line already in extraConfig still wins.
        ExtraConfig += "UsePAM yes\n";
    }
    ::mkdir(Temp.File("authorized").c_str(), 0755);
    // The file starts empty, so no public key logs in until AuthorizeKey() adds one.
    WriteTextFile(AuthorizedKeysFile(), "", 0644);
    GenerateHostKeys();
    // Each attempt takes a new port, since the one from FreePort() may be taken before sshd binds
    // it.
    for (int attempt = 0; attempt < StartAttempts; ++attempt) {
        ListenPort = FreePort();
        if (Launch()) return;
    }
    // sshd's log file is included so the failure can be read from the exception.
    throw std::runtime_error("sshd did not start: " + LogText());
}

TSshdPeer::~TSshdPeer() {
    Stop();
}

void TSshdPeer::Stop() {
    Process.Stop();
}

void TSshdPeer::GenerateHostKeys() {
    // Cleared so that ChangeHostKeys() replaces the list of paths instead of appending to it.
    HostKeys.clear();
    for (const std::string& type : KeyTypes) {
        std::string file = Temp.File("host_" + type);
        ::unlink(file.c_str());
        ::unlink((file + ".pub").c_str());
        // The old pair was unlinked above because ssh-keygen asks before overwriting an existing
        // file. -N '' gives a key without a passphrase, and </dev/null keeps the run from waiting
        // on input.
        Run("ssh-keygen -q -N '' -t " + type + " -f '" + file + "' </dev/null >/dev/null");
        HostKeys.push_back(file);
    }
}

void TSshdPeer::WriteConfig() {
    // ExtraConfig goes first so its keywords win over everything added below.
    std::string config = ExtraConfig;
    config += "ListenAddress 127.0.0.1:" + std::to_string(ListenPort) + "\n";
    for (auto& key : HostKeys)
        config += "HostKey " + key + "\n";
    // Exactly one of password and keyboard-interactive authentication is switched on, and the
    // keyboard-interactive variant turns PAM on with it.
    config += KeyboardInteractive
                  ? "UsePAM yes\nPasswordAuthentication no\nKbdInteractiveAuthentication yes\n"
                  : "UsePAM no\nPasswordAuthentication yes\nKbdInteractiveAuthentication no\n";
    // AuthorizedKeysFile uses %u to point at authorized/<user> under the temp folder, the same
    // path AuthorizedKeysFile() builds. StrictModes no stops sshd from rejecting these files over
    // their ownership or modes.
    config += "PidFile none\n"
              "PubkeyAuthentication yes\n"
              "PermitRootLogin no\n"
              "StrictModes no\n"
              "AuthorizedKeysFile " +
              Temp.Path() +
              "/authorized/%u\n"
              "Subsystem sftp internal-sftp\n"
              "LogLevel VERBOSE\n"
              "MaxStartups 100\n"
              "MaxSessions 100\n";
    WriteTextFile(Temp.File("sshd_config"), config, 0644);
}

bool TSshdPeer::Launch() {
    WriteConfig();
    // -D keeps sshd in the foreground so Process tracks the listening process itself. -E sends its
    // log to sshd.log, which LogText() reads.
    Process.Start({SshdProgram, "-D", "-f", Temp.File("sshd_config"), "-E", Temp.File("sshd.log")},
                  Temp.File("sshd.out"));
    // A failed wait stops the process so the next attempt starts from nothing.
    if (Process.WaitUntilListening(ListenPort)) return true;
    Process.Stop();
    return false;
}

std::string TSshdPeer::HostPublicKey(const std::string& type) const {
    for (auto& file : HostKeys) {
        std::string line = ReadTextFile(file + ".pub");
        // rfind at position 0 is a prefix test: the line must begin with the type and a blank. The
        // result ends before the second blank, which drops the comment; for example "ssh-ed25519
        // AAAA… user@host" gives "ssh-ed25519 AAAA…". With no second blank the whole line is
        // returned.
        if (line.rfind(type + " ", 0) == 0) {
            auto second = line.find(' ', type.size() + 1);
            return line.substr(0, second);
        }
    }
    // A type with no generated key gives an empty string.
    return {};
}

std::string TSshdPeer::AuthorizedKeysFile() const {
    return Temp.Path() + "/authorized/" + TestUser.Name;
}

void TSshdPeer::AuthorizeKey(const std::string& line) {
    // The whole file is rewritten with the new line appended.
    WriteTextFile(AuthorizedKeysFile(), ReadTextFile(AuthorizedKeysFile()) + line + "\n", 0644);
}

void TSshdPeer::ChangeHostKeys() {
    Process.Stop();
    GenerateHostKeys();
    // ListenPort is kept as it is, so unlike the constructor these attempts do not search for
    // another port.
    for (int attempt = 0; attempt < StartAttempts; ++attempt)
        if (Launch()) return;
    throw std::runtime_error("sshd did not restart: " + LogText());
}

std::string TSshdPeer::LogText() const {
    return ReadTextFile(Temp.File("sshd.log"));
}

} // namespace korvane::testpeers
