// Recognises the host's prompt in a received chunk: a static text, or a PCRE2 pattern
// with default options (case counts, "$" only at the end or before a final line feed).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace korvane {

class TPromptMatcher {
public:
    TPromptMatcher();
    ~TPromptMatcher();
    TPromptMatcher(const TPromptMatcher&) = delete;
    TPromptMatcher& operator=(const TPromptMatcher&) = delete;

    // kind 0: text must occur in the chunk (an empty text never does); kind 1: text is a pattern. A
    // pattern that does not compile matches nothing; Error() then says why.
    void Set(int kind, const std::string& text);
    bool Matches(std::string_view chunk) const;
    const std::string& Error() const { return CompileError; }

private:
    struct TCompiled;
    int Kind = 0;
    std::string Text;
    std::unique_ptr<TCompiled> Regex;
    std::string CompileError;
};

} // namespace korvane
