// ssh config files read once, for many hosts at a time (an import lists tens of
// thousands) and for what libssh 0.10 does not keep (SendEnv, SetEnv). Blocks are
// indexed by the plain host names of their Host lines, so finding what applies to
// one host costs its own blocks and the pattern blocks, not the whole file. It follows
// libssh's reading: the first value wins, a HostName line changes the name later Host
// lines are matched against, an Include inside a block counts only where the block
// applies.
#pragma once

#include "engine/SshConfigLine.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace korvane {

// The login name of this process's user: what "Match user" compares before a User line.
std::string LocalUserName();

struct TSshHostOptions {
    std::string HostName; // the alias itself without a HostName line
    int Port = 22;
    std::string User;                 // "" when none is given
    std::vector<std::string> SendEnv; // variable name patterns, in order
    std::vector<std::pair<std::string, std::string>> SetEnv;
    // LocalForward ('L'), RemoteForward ('R') and DynamicForward ('D') lines in order, each
    // with its words: every line that applies counts, as in ssh.
    std::vector<std::pair<char, std::vector<std::string>>> Forwards;
    bool GatewayPorts = false;
    bool ExitOnForwardFailure = false;
    bool ForwardAgent = false; // "yes" only; a socket path is not taken
    bool ForwardX11 = false;
    std::vector<std::string> CertificateFiles; // as written; every line that applies counts
};

class TSshHostIndex {
public:
    // Adds a file (and what it includes); a missing or unreadable one adds nothing.
    // Values of an earlier file win over a later one's.
    void Read(const std::string& file);

    // The names of Host lines that name one host (no pattern, no negation), in the order
    // met, each once.
    const std::vector<std::string>& Aliases() const { return HostAliases; }
    // What applies to alias; localUser stands for the login in "Match user".
    TSshHostOptions Resolve(const std::string& alias, const std::string& localUser) const;
    // Lines that would run a program here, each kind once ("Match exec", ...): libssh is
    // never given them (SshConfigCopy.h).
    const std::vector<std::string>& Ignored() const { return IgnoredKinds; }

private:
    struct TBlock {
        enum TKind { Always, Host, Match } Kind = Always;
        std::vector<std::string> Patterns; // Host words, or Match criteria
        int Guard = -1; // the block whose Include brought this one in: it must apply
        std::vector<TSshConfigLine> Lines;
    };
    void ReadFile(const std::string& file, int guard, int depth, std::vector<std::string>& stack);
    void StartBlock(TBlock block);
    bool Applies(const TBlock& block, const std::string& name, const std::string& user) const;

    std::vector<TBlock> Blocks;
    std::unordered_map<std::string, std::vector<int>> ByName; // lower-case host → Host blocks
    std::vector<int> ForEveryHost; // pattern, Match and unconditional blocks
    std::vector<std::string> HostAliases;
    std::unordered_map<std::string, bool> AliasSeen;
    std::vector<std::string> IgnoredKinds;
    int FilesRead = 0;
};

} // namespace korvane
