// Any conn.ini reads without harm, and what it wrote reads back the same.
#include "config/SSHConnectionList.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    korvane::TSSHConnectionList list;
    list.LoadFromText(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string written = list.ToText();
    korvane::TSSHConnectionList back;
    back.LoadFromText(written);
    if (back.Count() != list.Count() || back.ToText() != written) std::abort();
    return 0;
}
