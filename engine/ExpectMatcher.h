// Recognises the shell's prompt at the end of a hidden command's output: a
// static text, or "regex:" followed by a PCRE2 pattern. Only the last,
// unfinished line is looked at, because a prompt ends the output and a file
// name in the listing must not pass for it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace korvane {

class TExpectMatcher {
public:
    // Throws TEngineError (ErrorInvalidArgument) for an empty text or pattern, or a bad pattern.
    explicit TExpectMatcher(const std::string& expect);
    ~TExpectMatcher();
    TExpectMatcher(TExpectMatcher&&) noexcept;
    TExpectMatcher& operator=(TExpectMatcher&&) noexcept;

    bool MatchesLine(std::string_view line) const;

private:
    struct TRegex;
    std::string Text;              // the static prompt
    std::unique_ptr<TRegex> Regex; // set for "regex:"
};

} // namespace korvane
