// Any command: tags are found, merged and filled without harm. Filling never
// lengthens a command when every value is empty, and no rows change nothing.
#include "snippets/SnippetTags.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view command(reinterpret_cast<const char*>(data), size);
    const korvane::TFieldsArray fields = korvane::GetParsedTags(korvane::GetSnippetTags(command), "ctx");
    std::vector<korvane::TFieldValue> rows;
    for (const auto& f : fields) rows.push_back({f.Label, ""});
    if (korvane::ApplyFields(command, rows).size() > command.size()) std::abort();
    if (korvane::ApplyFields(command, {}) != command) std::abort();
    return 0;
}
