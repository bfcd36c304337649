// What the tokenizer hands on: one call per recognised piece of the host's stream. The
// tokenizer knows nothing of screens; a dispatcher gives each call its meaning.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvane {

// An ESC or CSI sequence as the tokenizer recognised it.
struct TSequence {
    // Terminal functions take at most a few parameters; extra ones are dropped.
    static constexpr int MaxParams = 20;
    // Larger than any screen, and small enough that cursor arithmetic cannot overflow.
    static constexpr std::int32_t MaxParamValue = 65535;
    // No function takes more than two intermediates; a sequence with more is ignored whole.
    static constexpr int MaxIntermediates = 2;

    // Empty fields give no parameter: "CSI ;5H" holds the one parameter 5.
    std::array<std::int32_t, MaxParams> Params{};
    int ParamCount = 0;
    std::array<char, MaxIntermediates> Intermediates{};
    int IntermediateCount = 0;
    // Bit i: an empty field stood right before parameter i (bit ParamCount: at the end).
    // An empty sub-parameter is not marked.
    std::uint32_t EmptyFields = 0;
    // Bit i: parameter i followed a ':', a sub-parameter of the one before (38:2::r:g:b).
    std::uint32_t SubParams = 0;
    unsigned char PrivateMarker = 0; // one of < = > ? right after CSI, or 0
    unsigned char Final = 0;

    std::int32_t Param(int i) const { return Params[static_cast<std::size_t>(i)]; }
    bool EmptyBefore(int i) const { return i < 32 && (EmptyFields >> i & 1u) != 0; }
    bool IsSub(int i) const { return i < 32 && (SubParams >> i & 1u) != 0; }
    std::string_view IntermediateBytes() const {
        return {Intermediates.data(), static_cast<std::size_t>(IntermediateCount)};
    }
};

// What a dispatcher that takes whole lines at once (OpenLines, CloseLines) did with the
// text after a line feed: Used bytes taken as whole lines, or none, and then no try before
// Checked bytes on helps.
struct TLinesRead {
    std::size_t Used = 0;
    std::size_t Checked = 0;
};

class ITerminalDispatch {
public:
    virtual ~ITerminalDispatch() = default;

    // Printable bytes, never empty: the text between controls, still encoded (bytes from
    // 0x80 up are part of it); the dispatcher decodes it.
    virtual void Print(std::string_view run) = 0;
    // A control or ESC follows printed text: a character the text left unfinished ends here.
    virtual void EndText() {}
    // A C0 control that acts: NUL, BEL, BS, HT, LF, VT, FF, CR, SO, SI; and DEL.
    virtual void Execute(unsigned char control) = 0;
    virtual void EscDispatch(const TSequence& sequence) = 0;
    virtual void CsiDispatch(const TSequence& sequence) = 0;
    // A control string ended by BEL or ESC (ST); a cancelled one is never handed on. The
    // payload keeps only the head of a long string (see TTokenizer::MaxStringLength).
    virtual void OscString(std::string_view payload) = 0;
    virtual void DcsString(std::string_view payload) = 0;
};

} // namespace korvane
