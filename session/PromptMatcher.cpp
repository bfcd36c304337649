#include "session/PromptMatcher.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace korvane {

struct TPromptMatcher::TCompiled {
    pcre2_code* Code = nullptr;
    pcre2_match_data* Match = nullptr;
    ~TCompiled() {
        pcre2_match_data_free(Match);
        pcre2_code_free(Code);
    }
};

TPromptMatcher::TPromptMatcher() = default;
TPromptMatcher::~TPromptMatcher() = default;

void TPromptMatcher::Set(int kind, const std::string& text) {
    Kind = kind;
    Text = text;
    Regex.reset();
    CompileError.clear();
    if (kind != 1) return;
    int code = 0;
    PCRE2_SIZE offset = 0;
    auto compiled = std::make_unique<TCompiled>();
    compiled->Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, &code,
                                   &offset, nullptr);
    if (!compiled->Code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(code, message, sizeof message);
        CompileError = reinterpret_cast<const char*>(message);
        return;
    }
    compiled->Match = pcre2_match_data_create_from_pattern(compiled->Code, nullptr);
    Regex = std::move(compiled);
}

bool TPromptMatcher::Matches(const std::string& chunk) const {
    if (Kind != 1) return !Text.empty() && chunk.find(Text) != std::string::npos;
    if (!Regex) return false;
    int rc = pcre2_match(Regex->Code, reinterpret_cast<PCRE2_SPTR>(chunk.data()), chunk.size(), 0,
                         0, Regex->Match, nullptr);
    return rc >= 0;
}

} // namespace korvane
