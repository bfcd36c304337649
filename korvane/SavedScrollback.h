// A tab's screen and scrollback kept between runs beside the restored tabs: the ANSI text
// Save Scrollback writes, packed with zstd, and read back cleaned so that nothing but text
// and colours reaches the terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane {

// At most maxPacked bytes: while the packed text is larger, its older half of lines goes.
std::string PackScrollback(std::string_view ansi, std::size_t maxPacked);

// Printable text, line feeds (as CR LF) and SGR sequences; any other control or sequence
// (a file changed behind the program's back) is left out. Empty when it does not unpack or
// would unpack to more than maxText bytes.
std::string UnpackScrollback(std::string_view packed, std::size_t maxText = 512u << 20);

// The file of one pane of one saved state: the state's text names it, so a state written
// after the scrollbacks (a process killed later) finds none of theirs.
std::string ScrollbackFileName(std::string_view stateText, int tab, int pane);

} // namespace korvane
