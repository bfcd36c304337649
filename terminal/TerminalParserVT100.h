// The VT100 dialect: a DEC/ECMA-48 tokenizer whose recognised sequences change a
// TScreenBuffer, and whose printable text also goes to the buffer's Transcript.
#pragma once

#include "terminal/TerminalParser.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

class TScreenLine;

class TTerminalParserVT100 : public TTerminalParser {
public:
    // VT100 functions take at most a few parameters; extra ones are dropped.
    static constexpr int MaxParams = 20;
    // Larger than any screen, and small enough that cursor arithmetic cannot overflow.
    static constexpr std::int32_t MaxParamValue = 65535;
    // Sequence keeps only the head of a long string (titles, DCS payloads); the tokenizer
    // does not need the rest.
    static constexpr std::size_t MaxSequenceLength = 256;

    explicit TTerminalParserVT100(TScreenBuffer& buffer);

    [[nodiscard]] bool ParseText(std::string_view text) override;

    bool InEscape = false; // a sequence or control string is being collected
    std::string Sequence;  // the bytes after the ESC of the current sequence
    std::int32_t ParamCount = 0;
    std::array<std::int32_t, MaxParams> Params{};
    // The lowest row printed into since the last full erase: rows below it hold nothing
    // that an erase in display needs to save.
    std::int32_t HighestRow = 0;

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

    // Tokenizer (TerminalParserVT100.cpp)
    std::size_t PrintRun(const unsigned char* p, std::size_t n);
    void Execute(unsigned char c);
    void ExecuteInSequence(unsigned char c);
    void Enter(TState state);
    void BeginEscape();
    void Collect(unsigned char c);
    void ParamByte(unsigned char c);
    void FinishParam();
    void EscapeByte(unsigned char c);
    void CsiByte(unsigned char c);
    void StringByte(unsigned char c);

    // Functions (TerminalParserVT100Functions.cpp)
    void LineFeed();
    void CarriageReturn();
    void Backspace();
    void Tab();
    void ReverseIndex();
    void EscDispatch(unsigned char final);
    void CsiDispatch(unsigned char final);
    void CursorPosition();
    void EraseInDisplay();
    void EraseInLine();
    void SelectGraphicRendition();
    int ExtendedColor(int i, bool foreground);
    void SetScrollRegion();
    void SetMode(bool on);
    void BlankCells(TScreenLine& line, int from, int to);
    void SaveRow(int row, int from, int to);

    TState State = TState::Ground;
    unsigned char PrivateMarker = 0; // one of < = > ? right after CSI, or 0
    unsigned char Intermediate = 0;  // first intermediate byte, or 0
    int IntermediateCount = 0;
    std::int32_t Field = 0; // parameter being read
    bool FieldHasDigits = false;
    std::size_t Next = 0;         // index in the chunk after the byte being handled
    std::size_t SequenceFrom = 0; // index in the chunk where the open sequence's bytes start
};

} // namespace korvane
