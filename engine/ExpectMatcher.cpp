/*
 * Builds the prompt matcher from the expect setting and tests lines against it. Text without the
 * "regex:" prefix is kept for a plain substring search. With the prefix, the rest is compiled once
 * by PCRE2 in the constructor. The compiled code and its match data live in the pimpl TRegex, so
 * moves stay cheap and PCRE2 stays out of the header.
 */
#include "engine/ExpectMatcher.h"

#include "engine/EngineErrors.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace korvane {

namespace {
constexpr std::string_view RegexPrefix = "regex:";
}

struct TExpectMatcher::TRegex {
    pcre2_code* Code = nullptr;
    pcre2_match_data* Match = nullptr;
    ~TRegex() {
        pcre2_match_data_free(Match);
        pcre2_code_free(Code);
    }
};

TExpectMatcher::TExpectMatcher(const std::string& expect) {
    // rfind at position 0 tests only whether the setting starts with the prefix, so "regex:" later
    // in the text is matched literally.
    if (expect.rfind(RegexPrefix, 0) != 0) {
        if (expect.empty())
            throw TEngineError(ErrorInvalidArgument, "The expected prompt is empty.");
        Text = expect;
        return;
    }
    std::string pattern = expect.substr(RegexPrefix.size());
    if (pattern.empty())
        throw TEngineError(ErrorInvalidArgument,
                           "The expected prompt is empty."); // would match at once
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     0, &error, &offset, nullptr);
    if (!code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, sizeof message);
        throw TEngineError(ErrorInvalidArgument, "Bad prompt pattern \"" + pattern + "\": " +
                                                     reinterpret_cast<const char*>(message) + ".");
    }
    Regex = std::make_unique<TRegex>();
    Regex->Code = code;
    // The match data is sized from the pattern, stored with it and reused by every MatchesLine
    // call.
    Regex->Match = pcre2_match_data_create_from_pattern(code, nullptr);
}

TExpectMatcher::~TExpectMatcher() = default;
TExpectMatcher::TExpectMatcher(TExpectMatcher&&) noexcept = default;
TExpectMatcher& TExpectMatcher::operator=(TExpectMatcher&&) noexcept = default;

bool TExpectMatcher::MatchesLine(std::string_view line) const {
    if (!Regex) return line.find(Text) != std::string_view::npos;
    int rc = pcre2_match(Regex->Code, reinterpret_cast<PCRE2_SPTR>(line.data()), line.size(), 0, 0,
                         Regex->Match, nullptr);
    return rc >= 0;
}

} // namespace korvane
