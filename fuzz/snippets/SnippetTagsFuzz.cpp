// Any command: tags are found, merged and filled without harm. The tags found
// match a plain regex search of the whole command; filling never lengthens a
// command when every value is empty, and no rows change nothing.
#include "snippets/SnippetTags.h"

#include <cstdlib>
#include <regex>

namespace {

// std::regex recurses per character; keep its inputs short.
constexpr size_t kReferenceMaxSize = 512;

korvane::TStringArray ReferenceTags(const std::string& command) {
    static const std::regex tag("<(TBOX|CONTEXT)(.*?)>"); // "." stops at CR and LF here too
    korvane::TStringArray tags;
    for (auto it = std::sregex_iterator(command.begin(), command.end(), tag);
         it != std::sregex_iterator(); ++it)
        tags.push_back(it->str());
    return tags;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string command(reinterpret_cast<const char*>(data), size);
    const korvane::TStringArray tags = korvane::GetSnippetTags(command);
    if (size <= kReferenceMaxSize && tags != ReferenceTags(command)) std::abort();
    const korvane::TFieldsArray fields = korvane::GetParsedTags(tags, "ctx");
    std::vector<korvane::TFieldValue> rows;
    for (const auto& f : fields)
        rows.push_back({f.Label, ""});
    if (korvane::ApplyFields(command, rows).size() > command.size()) std::abort();
    if (korvane::ApplyFields(command, {}) != command) std::abort();
    return 0;
}
