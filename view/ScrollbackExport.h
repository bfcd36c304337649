// The whole buffer (scrollback and screen) with its colours, for saving: as ANSI text
// that a terminal shows again, or as an HTML page that looks as the view draws it.
#pragma once

#include <string>

namespace korvane {

class TScreenBuffer;
class TGraphemePool;
struct TFrame;

// SGR sequences the exporter writes itself and the cells' characters, nothing the host
// sent as controls; each row ends with the default style and a line feed.
std::string AnsiText(const TScreenBuffer& buffer, const TGraphemePool* clusters);

// A page of its own (UTF-8), coloured as frame paints the cells, every character escaped.
std::string HtmlText(const TFrame& frame, const std::string& title);

} // namespace korvane
