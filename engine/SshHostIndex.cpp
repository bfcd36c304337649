/*
 * Reads ssh config files into one flat list of blocks and answers, for each host alias, the
 * options that apply to it. Each file starts an unconditional block guarded by the block that
 * included it, and each Host or Match line then starts another block. Blocks whose Host words are
 * all plain hosts are listed under each lower-case name in ByName; all other blocks go to
 * ForEveryHost. Resolve walks ForEveryHost merged with the alias's own blocks in ascending order,
 * skipping blocks whose guard did not apply. It keeps the first value of single-valued options and
 * adds the blocks of a new name when HostName changes it.
 */
#include "engine/SshHostIndex.h"

#include "config/TextLines.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace korvane {
namespace {

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Any of * ? ! or , makes a word a pattern, a negation or a list rather than one host.
bool IsPlainHost(const std::string& word) {
    return !word.empty() && word.find_first_of("*?!,") == std::string::npos;
}

// "%h" in a HostName stands for the name before it.
std::string ExpandHostName(const std::string& value, const std::string& host) {
    // Only %h is replaced; other % sequences and a trailing % are copied as they are. So "%h.lan"
    // for the name web gives web.lan.
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 1 < value.size() && value[i + 1] == 'h') {
            out += host;
            ++i;
        } else {
            out += value[i];
        }
    }
    return out;
}

// The blocks still to look at, with the later blocks of a new name merged in.
void MergeLater(std::vector<int>& todo, size_t next, const std::vector<int>& more, int after) {
    std::vector<int> merged(todo.begin(), todo.begin() + static_cast<std::ptrdiff_t>(next));
    auto from = std::upper_bound(more.begin(), more.end(), after);
    std::merge(todo.begin() + static_cast<std::ptrdiff_t>(next), todo.end(), from, more.end(),
               std::back_inserter(merged));
    merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
    todo.swap(merged);
}

} // namespace

std::string LocalUserName() {
    // getpwuid_r: engine workers and the import's reader call this at the same time.
    passwd entry{};
    passwd* found = nullptr;
    // If the entry does not fit this buffer, getpwuid_r fails and the name is empty, just as when
    // the uid has no entry.
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found) return {};
    return found->pw_name;
}

void TSshHostIndex::Read(const std::string& file) {
    std::vector<std::string> stack;
    ReadFile(file, -1, 0, stack);
}

void TSshHostIndex::StartBlock(TBlock block) {
    const int index = static_cast<int>(Blocks.size());
    // A Host block is indexed by name only when every word is a plain host. "Host a b*" goes to
    // ForEveryHost, though a is still listed as an alias.
    bool plain = block.Kind == TBlock::Host && !block.Patterns.empty();
    if (block.Kind == TBlock::Host)
        for (const std::string& word : block.Patterns) {
            if (!IsPlainHost(word)) {
                plain = false;
                continue;
            }
            // AliasSeen compares exact spelling, so Web and web are both listed as aliases, while
            // ByName joins them under web.
            if (AliasSeen.emplace(word, true).second) HostAliases.push_back(word);
        }
    if (plain) {
        for (const std::string& word : block.Patterns) {
            std::vector<int>& blocks = ByName[Lower(word)];
            // "Host a a" lists the block once under a.
            if (blocks.empty() || blocks.back() != index) blocks.push_back(index);
        }
    } else {
        ForEveryHost.push_back(index);
    }
    Blocks.push_back(std::move(block));
}

void TSshHostIndex::ReadFile(const std::string& file, int guard, int depth,
                             std::vector<std::string>& stack) {
    const std::string real = ConfigFileIdentity(file);
    // FilesRead is a member, so the file cap spans every Read on this index. stack holds the
    // resolved paths of the files now being read, which stops a file that includes itself directly
    // or through others. The same file included twice side by side is still read twice.
    if (FilesRead >= MaxSshConfigFiles || depth > MaxSshIncludeDepth ||
        std::find(stack.begin(), stack.end(), real) != stack.end())
        return;
    std::string text;
    try {
        if (!ReadFileIfExists(file, text)) return;
    } catch (const std::exception&) {
        return; // unreadable: libssh reads on without it, and so do we
    }
    ++FilesRead;
    stack.push_back(real);
    // Lines before the file's first Host or Match go into this block. It applies wherever the
    // including block applies, and always at the top level, where guard is -1.
    StartBlock({TBlock::Always, {}, guard, {}});
    TLineReader lines(text);
    std::string_view line;
    TSshConfigLine parsed;
    while (lines.Next(line)) {
        if (!ParseSshConfigLine(line, parsed)) continue;
        // Command lines are recorded for Ignored() but never stored as options below, and a Match
        // exec block never applies.
        if (const std::string command = CommandOfLine(parsed); !command.empty())
            if (std::find(IgnoredKinds.begin(), IgnoredKinds.end(), command) == IgnoredKinds.end())
                IgnoredKinds.push_back(command);
        if (parsed.Keyword == "host") {
            StartBlock({TBlock::Host, std::move(parsed.Args), guard, {}});
        } else if (parsed.Keyword == "match") {
            StartBlock({TBlock::Match, std::move(parsed.Args), guard, {}});
        } else if (parsed.Keyword == "include") {
            // The included files' blocks are guarded by the block open at the Include line, which
            // is the last one started.
            const int includer = static_cast<int>(Blocks.size()) - 1;
            for (const std::string& pattern : parsed.Args)
                for (const std::string& included : IncludedFiles(pattern))
                    ReadFile(included, includer, depth + 1, stack);
        } else if (CommandOfLine(parsed).empty()) {
            Blocks.back().Lines.push_back(std::move(parsed));
        }
    }
    stack.pop_back();
}

bool TSshHostIndex::Applies(const TBlock& block, const std::string& name,
                            const std::string& user) const {
    if (block.Kind == TBlock::Always) return true;
    if (block.Kind == TBlock::Host) return MatchesSshHostLine(name, block.Patterns);
    const std::vector<std::string>& args = block.Patterns;
    // A Match with no criteria never applies.
    if (args.empty()) return false;
    // Criteria are read left to right and all must hold. Example: "Match !host web* user root" for
    // host db1 and user root passes, since host gives false and is negated, then user gives true.
    // A criterion missing its value, or any criterion not handled here, makes the whole block
    // fail.
    for (size_t i = 0; i < args.size(); ++i) {
        std::string criterion = Lower(args[i]);
        const bool negated = !criterion.empty() && criterion[0] == '!';
        if (negated) criterion.erase(0, 1);
        if (criterion == "canonical" || criterion == "final") continue;
        bool ok = criterion == "all";
        if (!ok) {
            if (++i == args.size()) return false;
            if (criterion == "host")
                ok = MatchSshPatternList(name, args[i]) > 0;
            else if (criterion == "user" || criterion == "localuser")
                ok = MatchSshPatternList(user, args[i]) > 0;
            else
                return false; // exec is never run; libssh 0.10 matches originalhost never
        }
        // ok equal to negated means a plain criterion failed or a negated one held.
        if (ok == negated) return false;
    }
    return true;
}

TSshHostOptions TSshHostIndex::Resolve(const std::string& alias,
                                       const std::string& localUser) const {
    TSshHostOptions o;
    o.HostName = alias;
    std::string name = Lower(alias);
    bool hostNameSet = false, portSet = false, userSet = false, setEnvSet = false;
    bool gatewaySet = false, exitSet = false, agentSet = false, x11Set = false;
    // ForEveryHost is ascending because StartBlock appends indices in order. Merging the name's
    // blocks after -1 takes them all.
    std::vector<int> todo = ForEveryHost;
    if (auto named = ByName.find(name); named != ByName.end())
        MergeLater(todo, 0, named->second, -1);
    std::vector<int> applied; // ascending: the guards looked up
    for (size_t next = 0; next < todo.size();) {
        const int index = todo[next++];
        const TBlock& block = Blocks[static_cast<size_t>(index)];
        if (block.Guard >= 0 && !std::binary_search(applied.begin(), applied.end(), block.Guard))
            continue;
        // Match user compares the User an earlier block set, otherwise the local login.
        if (!Applies(block, name, userSet ? o.User : localUser)) continue;
        applied.push_back(index);
        for (const TSshConfigLine& line : block.Lines) {
            if (line.Args.empty()) continue;
            const std::string& value = line.Args[0];
            if (line.Keyword == "hostname" && !hostNameSet) {
                hostNameSet = true;
                // Only the first HostName counts, and %h expands to the alias. When the name
                // changes, Host blocks of the new name that come later than this one are added. So
                // Host web.lan after Host web also applies once web sets HostName web.lan.
                o.HostName = ExpandHostName(value, o.HostName);
                if (Lower(o.HostName) != name) {
                    name = Lower(o.HostName);
                    if (auto named = ByName.find(name); named != ByName.end())
                        MergeLater(todo, next, named->second, index);
                }
            } else if (line.Keyword == "port" && !portSet) {
                portSet = true;
                std::int32_t port = 0;
                // A port that is out of range or does not parse keeps 22 but still counts as set,
                // so a later Port line does not replace it.
                if (ParseDecimal(value, port) && port > 0 && port < 65536) o.Port = port;
            } else if (line.Keyword == "user" && !userSet) {
                userSet = true;
                o.User = value;
            } else if (line.Keyword == "sendenv") {
                // SendEnv adds up over every applying line. A word starting with '-' removes
                // earlier patterns it matches, with exact case: -LC_ALL removes LC_ALL but not
                // LC_*, while -LC_* removes both.
                for (const std::string& pattern : line.Args) {
                    if (pattern.empty() || pattern[0] != '-') {
                        o.SendEnv.push_back(pattern);
                        continue;
                    }
                    const std::string gone = pattern.substr(1);
                    std::erase_if(o.SendEnv, [&](const std::string& p) {
                        return MatchesSshPattern(p, gone, TPatternCase::Exact);
                    });
                }
            } else if (line.Keyword == "localforward" || line.Keyword == "remoteforward" ||
                       line.Keyword == "dynamicforward") {
                // Upper-casing the keyword's first letter gives 'L', 'R' or 'D'.
                o.Forwards.emplace_back(static_cast<char>(std::toupper(line.Keyword[0])),
                                        line.Args);
            } else if (line.Keyword == "certificatefile") {
                o.CertificateFiles.push_back(value);
            } else if (line.Keyword == "gatewayports" && !gatewaySet) {
                gatewaySet = true;
                // Any value other than yes, in any letter case, sets false and still blocks later
                // lines.
                o.GatewayPorts = Lower(value) == "yes";
            } else if (line.Keyword == "exitonforwardfailure" && !exitSet) {
                exitSet = true;
                o.ExitOnForwardFailure = Lower(value) == "yes";
            } else if (line.Keyword == "forwardagent" && !agentSet) {
                agentSet = true;
                o.ForwardAgent = Lower(value) == "yes";
            } else if (line.Keyword == "forwardx11" && !x11Set) {
                x11Set = true;
                o.ForwardX11 = Lower(value) == "yes";
            } else if (line.Keyword == "setenv" && !setEnvSet) {
                // As OpenSSH: the first SetEnv line that applies is the whole list.
                setEnvSet = true;
                // Within that line the first value of a name is kept; words with no '=' or an
                // empty name are skipped.
                for (const std::string& pair : line.Args) {
                    const size_t equals = pair.find('=');
                    if (equals == std::string::npos || equals == 0) continue;
                    std::string variable = pair.substr(0, equals);
                    if (std::none_of(o.SetEnv.begin(), o.SetEnv.end(),
                                     [&](const auto& v) { return v.first == variable; }))
                        o.SetEnv.emplace_back(std::move(variable), pair.substr(equals + 1));
                }
            }
        }
    }
    return o;
}

} // namespace korvane
