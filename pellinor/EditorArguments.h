// The editor's command line: nine positional values, and the secrets that a
// starting program hands over on standard input instead of the command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

inline constexpr int kEditorArgumentCount = 9;
// Longest password or passphrase accepted on standard input; more is an error.
inline constexpr size_t kMaxSecretLength = 64 * 1024;

inline constexpr const char* kSecretsStdinOption = "--secrets-stdin";
inline constexpr const char* kHelpOption = "--help";
inline constexpr const char* kVersionOption = "--version";
inline constexpr const char* kJumpOption = "--jump"; // "[user@]host[:port],..." before HOST

struct TEditorArguments {
    int AuthKind = 0; // 0 password, else public key
    std::string Host;
    std::string RemoteDir; // ends with "/"
    std::string RemoteFileName;
    std::string Login;
    int Port = 22;
    std::string Password; // argument 7 with password login
    std::string KeyFile;  // argument 7 with public-key login
    std::string FallbackLogin;
    std::string FallbackPassword; // argument 9 with password login
    std::string KeyPassphrase;    // argument 9 with public-key login
    std::string JumpHosts;        // --jump: hops before Host, nearest first; "" direct
    std::string Encoding;         // --encoding: the connection's; files not in UTF-8 use it

    bool PasswordLogin() const { return AuthKind == 0; }
    std::string RemotePath() const { return RemoteDir + RemoteFileName; }
};

// The command line without the program name, split into options and values.
struct TEditorCommandLine {
    std::vector<std::string> Positional;
    bool SecretsOnStdin = false;
    bool Help = false;
    bool Version = false;
    std::optional<std::string> ConfigDir;
    std::string JumpHosts; // --jump LIST
    std::string Encoding;  // --encoding NAME; empty when not given
};
TEditorCommandLine SplitCommandLine(std::vector<std::string> args);

// Fills the values from up to nine arguments (missing ones are empty). A first
// or sixth argument that is not a whole number gives the message to show.
struct TArgumentsResult {
    TEditorArguments Values;
    std::string Error; // empty when every value converted
};
TArgumentsResult ParseEditorArguments(const std::vector<std::string>& positional);

// Secrets on standard input: two netstrings ("<length>:<bytes>,"), first the
// value of argument 7 with password login (empty with public-key login),
// then the value of argument 9.
struct TSecrets {
    std::string Argument7;
    std::string Argument9;
};
// Parses exactly the two records; nullopt on any malformed or oversized input.
std::optional<TSecrets> ParseSecrets(std::string_view text);
// Reads the two records from fd, no further than their end. nullopt when malformed.
std::optional<TSecrets> ReadSecrets(int fd);
// Puts the secrets into the values (argument 7 only with password login).
void ApplySecrets(TEditorArguments& values, const TSecrets& secrets);
// The record form of one secret, as a starting program writes it.
std::string SecretRecord(std::string_view secret);

// The text of --help.
std::string EditorUsage();

} // namespace korvane
