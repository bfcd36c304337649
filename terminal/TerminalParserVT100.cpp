// Tokenizing: the DEC/ECMA-48 parser states. Printable runs in the ground state take a
// fast path; everything else goes byte by byte through the state of the sequence.
#include "terminal/TerminalParserVT100.h"

#include "terminal/Buffer.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

namespace korvane {

namespace {

constexpr unsigned char NUL = 0x00, BEL = 0x07, BS = 0x08, HT = 0x09, LF = 0x0A, CR = 0x0D,
                        SO = 0x0E, SI = 0x0F, CAN = 0x18, SUB = 0x1A, ESC = 0x1B, DEL = 0x7F;

// In the ground state every byte is printed as a cell except the controls that act.
constexpr std::array<bool, 256> MakePrintable() {
    std::array<bool, 256> t{};
    for (auto& v : t)
        v = true;
    for (unsigned char c : {NUL, BEL, BS, HT, LF, CR, SO, SI, ESC})
        t[c] = false;
    return t;
}
constexpr auto Printable = MakePrintable();

bool IsIntermediate(unsigned char c) {
    return c >= 0x20 && c <= 0x2F;
}
bool IsFinal(unsigned char c) {
    return c >= 0x40 && c <= 0x7E;
}

} // namespace

TTerminalParserVT100::TTerminalParserVT100(TScreenBuffer& buffer) : TTerminalParser(buffer) {
    Sequence.reserve(MaxSequenceLength);
}

bool TTerminalParserVT100::ParseText(std::string_view text) {
    ScreenBuffer.Transcript.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    SequenceFrom = 0; // a sequence left open by the last chunk goes on here
    std::size_t i = 0;
    while (i < n) {
        if (State == TState::Ground) {
            if (Printable[p[i]]) {
                i += PrintRun(p + i, n - i);
            } else {
                Next = ++i;
                Execute(p[i - 1]);
            }
            continue;
        }
        if (State == TState::CsiEntry || State == TState::CsiParam) {
            // Digits and separators, the bulk of a colour sequence, in one tight loop.
            const std::size_t from = i;
            while (i < n && ((p[i] >= '0' && p[i] <= '9') || p[i] == ';'))
                ParamByte(p[i++]);
            if (i != from) {
                State = TState::CsiParam;
                continue;
            }
        }
        const unsigned char c = p[i];
        Next = ++i;
        switch (State) {
        case TState::OscString:
        case TState::DcsString:
        case TState::IgnoredString:
            StringByte(c);
            break;
        default:
            if (c < 0x20) {
                ExecuteInSequence(c);
            } else if (c >= 0x80) {
                Enter(TState::Ground); // not part of any 7-bit sequence: ends it, ignored
            } else if (State == TState::Escape || State == TState::EscapeIntermediate) {
                EscapeByte(c);
            } else {
                CsiByte(c);
            }
            break;
        }
    }
    // Sequence is only seen between chunks: the open sequence's bytes are kept then.
    if (InEscape && SequenceFrom < n) {
        const std::size_t room = MaxSequenceLength - std::min(Sequence.size(), MaxSequenceLength);
        Sequence.append(text.substr(SequenceFrom, std::min(room, n - SequenceFrom)));
    }
    return true;
}

std::size_t TTerminalParserVT100::PrintRun(const unsigned char* p, std::size_t n) {
    TScreenBuffer& b = ScreenBuffer;
    const TScreenCell pen{0, b.CurFg, b.CurBg, b.CurAttr};
    std::size_t done = 0;
    while (done < n && Printable[p[done]]) {
        if (b.CursorX >= b.Columns) { // wrap pending
            b.CursorX = 0;
            LineFeed();
            b.AtPrompt = false;
            b.Transcript += "\r\n";
        }
        TScreenCell* cell = &b.Lines[static_cast<std::size_t>(b.CursorY)]->Cells[0] + b.CursorX;
        const std::size_t start = done;
        const std::size_t room =
            std::min<std::size_t>(static_cast<std::size_t>(b.Columns - b.CursorX), n - done);
        const std::size_t end = start + room;
        if constexpr (std::endian::native == std::endian::little &&
                      offsetof(TScreenCell, Ch) == 0) {
            // Ch is the low word: one store per character.
            const std::uint64_t penBits = CellBits(pen);
            while (done < end && Printable[p[done]]) {
                const std::uint64_t bits = penBits | p[done];
                std::memcpy(static_cast<void*>(cell++), &bits, sizeof bits);
                ++done;
            }
        } else {
            while (done < end && Printable[p[done]]) {
                *cell = pen;
                (cell++)->Ch = p[done++];
            }
        }
        b.CursorX += static_cast<std::int32_t>(done - start);
        b.Transcript.append(reinterpret_cast<const char*>(p + start), done - start);
        HighestRow = std::max(HighestRow, b.CursorY);
    }
    return done;
}

void TTerminalParserVT100::Execute(unsigned char c) {
    TScreenBuffer& b = ScreenBuffer;
    switch (c) {
    case BS:
        Backspace();
        break;
    case HT:
        Tab();
        break;
    case LF:
        LineFeed();
        b.AtPrompt = false;
        b.Transcript += '\n';
        break;
    case CR:
        CarriageReturn();
        b.Transcript += '\r';
        break;
    case SO:
        b.CurAttr |= attrLineDraw;
        break;
    case SI:
        b.CurAttr &= static_cast<std::uint8_t>(~attrLineDraw);
        break;
    case ESC:
        BeginEscape();
        break;
    default: // NUL, BEL
        break;
    }
}

// C0 inside a sequence: the acting controls run as in the ground state, ESC starts a new
// sequence, CAN and SUB cancel; the rest would print and is dropped instead.
void TTerminalParserVT100::ExecuteInSequence(unsigned char c) {
    switch (c) {
    case CAN:
    case SUB:
        Enter(TState::Ground);
        break;
    case BS:
    case HT:
    case LF:
    case CR:
    case SO:
    case SI:
    case ESC:
        Execute(c);
        break;
    default:
        break;
    }
}

void TTerminalParserVT100::Enter(TState state) {
    State = state;
    InEscape = state != TState::Ground;
    if (!InEscape) Sequence.clear();
}

void TTerminalParserVT100::BeginEscape() {
    Sequence.clear();
    SequenceFrom = Next;
    Intermediate = 0;
    IntermediateCount = 0;
    PrivateMarker = 0;
    Enter(TState::Escape);
}

void TTerminalParserVT100::Collect(unsigned char c) {
    if (IntermediateCount++ == 0) Intermediate = c;
}

void TTerminalParserVT100::EscapeByte(unsigned char c) {
    if (IsIntermediate(c)) {
        Collect(c);
        Enter(TState::EscapeIntermediate);
        return;
    }
    if (c == DEL) return;
    if (State == TState::Escape) {
        switch (c) {
        case '[':
            ParamCount = 0;
            Field = 0;
            FieldHasDigits = false;
            Enter(TState::CsiEntry);
            return;
        case ']':
            Enter(TState::OscString);
            return;
        case 'P':
            Enter(TState::DcsString);
            return;
        case 'X': // SOS
        case '^': // PM
        case '_': // APC
            Enter(TState::IgnoredString);
            return;
        default:
            break;
        }
    }
    EscDispatch(c);
    if (State == TState::Escape || State == TState::EscapeIntermediate) Enter(TState::Ground);
}

void TTerminalParserVT100::ParamByte(unsigned char c) {
    if (c == ';') {
        FinishParam();
        return;
    }
    Field = std::min(Field * 10 + (c - '0'), MaxParamValue);
    FieldHasDigits = true;
}

// Empty fields give no parameter; parameters beyond MaxParams are dropped.
void TTerminalParserVT100::FinishParam() {
    if (FieldHasDigits && ParamCount < MaxParams)
        Params[static_cast<std::size_t>(ParamCount++)] = Field;
    Field = 0;
    FieldHasDigits = false;
}

void TTerminalParserVT100::CsiByte(unsigned char c) {
    const bool digitOrSemicolon = (c >= '0' && c <= '9') || c == ';';
    switch (State) {
    case TState::CsiEntry:
    case TState::CsiParam:
        if (digitOrSemicolon) {
            ParamByte(c);
            State = TState::CsiParam;
        } else if (c >= 0x3C && c <= 0x3F && State == TState::CsiEntry) {
            PrivateMarker = c;
            State = TState::CsiParam;
        } else if (c >= 0x3A && c <= 0x3F) { // ':' sub-parameters, or a misplaced marker
            State = TState::CsiIgnore;
        } else if (IsIntermediate(c)) {
            Collect(c);
            State = TState::CsiIntermediate;
        } else if (IsFinal(c)) {
            FinishParam();
            CsiDispatch(c);
            Enter(TState::Ground);
        }
        break;
    case TState::CsiIntermediate:
        if (IsIntermediate(c)) {
            Collect(c);
        } else if (IsFinal(c)) {
            Enter(TState::Ground); // no sequence with intermediates is supported
        } else if (c != DEL) {
            State = TState::CsiIgnore;
        }
        break;
    default: // CsiIgnore
        if (IsFinal(c)) Enter(TState::Ground);
        break;
    }
}

// Control strings end with BEL or ST (ESC \); ESC begins the next sequence, so ST is
// an ESC followed by an ignored final.
void TTerminalParserVT100::StringByte(unsigned char c) {
    switch (c) {
    case BEL:
    case CAN:
    case SUB:
        Enter(TState::Ground);
        break;
    case ESC:
        BeginEscape();
        break;
    default:
        break;
    }
}

} // namespace korvane
