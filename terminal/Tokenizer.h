// The DEC/ECMA-48 state machine: classifies code points into printable runs, controls,
// ESC and CSI sequences and control strings, and hands each to a dispatcher.
#pragma once

#include "terminal/Dispatch.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvane {

class TTokenizer {
public:
    // Titles fit; nothing here needs the rest of a longer string.
    static constexpr std::size_t MaxStringLength = 256;

    explicit TTokenizer(ITerminalDispatch& target) : Target(target) {}
    TTokenizer(const TTokenizer&) = delete;
    TTokenizer& operator=(const TTokenizer&) = delete;

    // Code points in order, each byte one code point; a sequence may be split anywhere
    // between calls.
    void Feed(std::string_view codes);
    // Back to the ground state; an open sequence is dropped.
    void Reset() { Enter(TState::Ground); }
    bool InGround() const { return State == TState::Ground; }

private:
    enum class TState : std::uint8_t {
        Ground,
        Escape,
        EscapeIntermediate,
        CsiEntry,
        CsiParam,
        CsiIntermediate,
        CsiIgnore,
        OscString,
        DcsString,
        IgnoredString, // SOS, PM, APC
    };

    void Step(unsigned char c);
    void ControlInSequence(unsigned char c);
    void EscapeFinal(unsigned char c);
    void CsiFinal(unsigned char c);
    void Enter(TState state) { State = state; }
    void BeginEscape();
    void BeginCsi();
    void BeginString(TState state);
    void Collect(unsigned char c);
    void ParamByte(unsigned char c);
    void FinishParam();
    void StringByte(unsigned char c);
    void EndString();

    ITerminalDispatch& Target;
    TState State = TState::Ground;
    TSequence Sequence;
    bool TooManyIntermediates = false;
    std::int32_t Field = 0; // parameter being read
    bool FieldHasDigits = false;
    std::array<char, MaxStringLength> String{};
    std::size_t StringLength = 0;
};

} // namespace korvane
