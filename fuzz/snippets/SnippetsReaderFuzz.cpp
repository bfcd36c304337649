// Any snippets.ini reads without harm, and what it wrote reads back the same.
// One exception is left out: a description holding both "<" and a line break
// may put the "<B>" that stands for the break inside a tag, whose end then
// moves on the next read. The file format has no way around that.
#include "snippets/SnippetSystem.h"

#include <cstdlib>

namespace {

std::string Dump(const korvane::TSnippetSystem& system) {
    std::string out;
    for (const auto& g : system.Groups) {
        out += "G" + std::to_string(g->PopupKind) + "\x01" + g->Name + "\x02";
        for (const auto& s : g->Snippets)
            out += "S" + s->Name + "\x01" + s->Description + "\x01" + s->Command + "\x01" +
                   (s->HasWindow ? "W" : "-") + (s->InvalidateDir ? "I" : "-") + "\x02";
    }
    return out;
}

bool BreakMayLandInATag(const korvane::TSnippetSystem& system) {
    for (const auto& g : system.Groups)
        for (const auto& s : g->Snippets)
            if (s->Description.find('<') != std::string::npos &&
                s->Description.find('\n') != std::string::npos)
                return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    korvane::TSnippetSystem system;
    system.LoadFromText(std::string_view(reinterpret_cast<const char*>(data), size));
    korvane::TSnippetSystem back;
    back.LoadFromText(system.ToText());
    if (!BreakMayLandInATag(system) && Dump(back) != Dump(system)) std::abort();
    return 0;
}
