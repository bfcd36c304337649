// XTGETTCAP (DCS + q Pt ST, xterm type): a program asks for terminfo or termcap capabilities
// by name, in hexadecimal, and learns what this terminal sends or takes now, without a
// terminfo entry on the host. Each known name gets a reply of its own,
// DCS 1 + r name=value ST with both in hexadecimal; the first unknown or malformed name is
// answered DCS 0 + r ST and ends the request, as xterm ends it. A known name is spelled from
// the table, so nothing of the request is sent back.
#pragma once

#include "terminal/InputEncoder.h"

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// names: the request after "+q", names in hexadecimal separated by ';'.
std::vector<std::string> TermcapReplies(std::string_view names, const TInputModes& modes);

} // namespace korvane
