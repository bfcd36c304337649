// Any snippets.ini reads without harm, and what it wrote reads back the same.
#include "snippets/SnippetSystem.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    korvane::TSnippetSystem system;
    system.LoadFromText(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string written = system.ToText();
    korvane::TSnippetSystem back;
    back.LoadFromText(written);
    if (back.ToText() != written) std::abort();
    return 0;
}
