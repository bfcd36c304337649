// The variables an SSH session asks the server to set before its shell starts.
// Without a locale the remote shell runs in POSIX, where readline takes each byte
// of a UTF-8 character as a Meta key; so, as OpenSSH does with Debian's
// "SendEnv LANG LC_*", our own LANG and LC_* go along, then what SendEnv of the
// ssh config names, then SetEnv. A server may refuse any of them (sshd takes only
// what AcceptEnv lists): that is no error.
#pragma once

#include "engine/SshHostIndex.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane {

using TEnvironment = std::vector<std::pair<std::string, std::string>>;

// LANG and LC_*: the locale variables.
bool IsLocaleVariable(const std::string& name);

// A connection's own list: "NAME=VALUE" words as SetEnv takes them (double quotes hold
// spaces); a word without a name and "=" is passed over.
TEnvironment ParseEnvironmentList(std::string_view text);

// own: our environment as "NAME=VALUE" entries; connection: the connection's own list,
// which wins over the ssh config. With sendLocale false (a host of a legacy 8-bit
// encoding, where our UTF-8 locale would be wrong) our locale variables stay home; a
// locale the user set (SetEnv, the connection's list) still goes. A variable named twice
// goes once, with the last value.
TEnvironment SshSessionEnvironment(const TSshHostOptions& host, const std::vector<std::string>& own,
                                   bool sendLocale, const TEnvironment& connection = {});

// This process's environment as "NAME=VALUE" entries.
std::vector<std::string> OwnEnvironment();

} // namespace korvane
