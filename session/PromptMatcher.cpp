#include "session/PromptMatcher.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace korvane {
namespace {
// The JIT's stack grows to this; a pattern that needs more is run by the interpreter.
constexpr PCRE2_SIZE JitStackStart = 32 * 1024;
constexpr PCRE2_SIZE JitStackMax = 1024 * 1024;
} // namespace

struct TPromptMatcher::TCompiled {
    pcre2_code* Code = nullptr;
    pcre2_match_data* Match = nullptr;
    pcre2_jit_stack* Stack = nullptr;
    pcre2_match_context* Context = nullptr;
    bool Jit = false;
    ~TCompiled() {
        pcre2_match_context_free(Context);
        pcre2_jit_stack_free(Stack);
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
    // Every received byte passes through the pattern: compiled to machine code it costs a
    // fraction of the interpreter's time. Without JIT support the interpreter does it all.
    if (pcre2_jit_compile(compiled->Code, PCRE2_JIT_COMPLETE) == 0) {
        compiled->Stack = pcre2_jit_stack_create(JitStackStart, JitStackMax, nullptr);
        compiled->Context = pcre2_match_context_create(nullptr);
        if (compiled->Stack && compiled->Context) {
            pcre2_jit_stack_assign(compiled->Context, nullptr, compiled->Stack);
            compiled->Jit = true;
        }
    }
    Regex = std::move(compiled);
}

bool TPromptMatcher::Matches(std::string_view chunk) const {
    if (Kind != 1) return !Text.empty() && chunk.find(Text) != std::string_view::npos;
    if (!Regex) return false;
    const auto subject = reinterpret_cast<PCRE2_SPTR>(chunk.data());
    if (Regex->Jit) {
        const int rc =
            pcre2_jit_match(Regex->Code, subject, chunk.size(), 0, 0, Regex->Match, Regex->Context);
        // Only a full JIT stack differs from the interpreter: it keeps its frames on the heap.
        if (rc != PCRE2_ERROR_JIT_STACKLIMIT) return rc >= 0;
    }
    const int rc =
        pcre2_match(Regex->Code, subject, chunk.size(), 0, PCRE2_NO_JIT, Regex->Match, nullptr);
    return rc >= 0;
}

} // namespace korvane
