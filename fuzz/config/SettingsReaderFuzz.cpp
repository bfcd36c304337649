// Any settings.ini reads without harm, and what it wrote reads back the same.
#include "config/UserConfiguration.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> fonts = {"DejaVu Sans Mono"};
    korvane::TUserConfiguration cfg(fonts);
    cfg.LoadFromText(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string written = cfg.ToText();
    korvane::TUserConfiguration back(fonts);
    back.LoadFromText(written);
    if (back.ToText() != written) std::abort();
    return 0;
}
