// The states and their actions, as the DEC parser diagram draws them, in one switch (Step).
// Printable runs in the ground state and parameter digits take a fast path around it.
#include "terminal/Tokenizer.h"

#include <algorithm>

namespace korvane {

namespace {

constexpr unsigned char NUL = 0x00, BEL = 0x07, BS = 0x08, HT = 0x09, LF = 0x0A, CR = 0x0D,
                        SO = 0x0E, SI = 0x0F, CAN = 0x18, SUB = 0x1A, ESC = 0x1B, DEL = 0x7F;

// In the ground state every code point is printed as a cell except the controls that act
// and ESC: this dialect prints FF, VT, CAN, SUB, DEL and the 8-bit bytes.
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
bool IsParamByte(unsigned char c) {
    return (c >= '0' && c <= '9') || c == ';';
}
bool IsPrivateMarker(unsigned char c) {
    return c >= 0x3C && c <= 0x3F;
}

} // namespace

void TTokenizer::Feed(std::string_view codes) {
    const auto* p = reinterpret_cast<const unsigned char*>(codes.data());
    const std::size_t n = codes.size();
    std::size_t i = 0;
    while (i < n) {
        if (State == TState::Ground) {
            if (Printable[p[i]]) {
                const std::size_t from = i;
                while (++i < n && Printable[p[i]]) {
                }
                Target.Print(codes.substr(from, i - from));
            } else {
                Step(p[i++]);
            }
            continue;
        }
        if (State == TState::CsiEntry || State == TState::CsiParam) {
            // Digits and separators, the bulk of a colour sequence, in one tight loop.
            const std::size_t from = i;
            while (i < n && IsParamByte(p[i]))
                ParamByte(p[i++]);
            if (i != from) {
                State = TState::CsiParam;
                continue;
            }
        }
        Step(p[i++]);
    }
}

void TTokenizer::Step(unsigned char c) {
    switch (State) {
    case TState::Ground: // printable runs never come here (see Feed)
        if (c == ESC) {
            BeginEscape();
        } else {
            Target.Execute(c);
        }
        return;
    case TState::OscString:
    case TState::DcsString:
    case TState::IgnoredString:
        StringByte(c);
        return;
    default:
        break;
    }
    // Inside an ESC or CSI sequence.
    if (c < 0x20) return ControlInSequence(c);
    if (c >= 0x80) return Enter(TState::Ground); // no 7-bit sequence holds it: ends, ignored
    switch (State) {
    case TState::Escape:
    case TState::EscapeIntermediate:
        if (IsIntermediate(c)) {
            Collect(c);
            Enter(TState::EscapeIntermediate);
        } else if (c != DEL) {
            EscapeFinal(c);
        }
        break;
    case TState::CsiEntry:
    case TState::CsiParam:
        if (IsParamByte(c)) {
            ParamByte(c);
            Enter(TState::CsiParam);
        } else if (IsPrivateMarker(c) && State == TState::CsiEntry) {
            Sequence.PrivateMarker = c;
            Enter(TState::CsiParam);
        } else if (c >= 0x3A && c <= 0x3F) { // ':' sub-parameters, or a misplaced marker
            Enter(TState::CsiIgnore);
        } else if (IsIntermediate(c)) {
            Collect(c);
            Enter(TState::CsiIntermediate);
        } else if (IsFinal(c)) {
            CsiFinal(c);
        }
        break;
    case TState::CsiIntermediate:
        if (IsIntermediate(c)) {
            Collect(c);
        } else if (IsFinal(c)) {
            CsiFinal(c);
        } else if (c != DEL) {
            Enter(TState::CsiIgnore);
        }
        break;
    default: // CsiIgnore
        if (IsFinal(c)) Enter(TState::Ground);
        break;
    }
}

// C0 inside an ESC or CSI sequence: the acting controls run as in the ground state, ESC
// starts a new sequence, CAN and SUB cancel; the rest would print and is dropped instead.
void TTokenizer::ControlInSequence(unsigned char c) {
    switch (c) {
    case CAN:
    case SUB:
        Enter(TState::Ground);
        break;
    case ESC:
        BeginEscape();
        break;
    case BS:
    case HT:
    case LF:
    case CR:
    case SO:
    case SI:
        Target.Execute(c);
        break;
    default:
        break;
    }
}

// Right after ESC, four finals open a CSI or a control string; every other final (and any
// final after an intermediate) ends an ESC sequence.
void TTokenizer::EscapeFinal(unsigned char c) {
    if (State == TState::Escape) {
        switch (c) {
        case '[':
            return BeginCsi();
        case ']':
            return BeginString(TState::OscString);
        case 'P':
            return BeginString(TState::DcsString);
        case 'X': // SOS
        case '^': // PM
        case '_': // APC
            return BeginString(TState::IgnoredString);
        default:
            break;
        }
    }
    Sequence.Final = c;
    if (!TooManyIntermediates) Target.EscDispatch(Sequence);
    Enter(TState::Ground);
}

void TTokenizer::CsiFinal(unsigned char c) {
    FinishParam();
    Sequence.Final = c;
    if (!TooManyIntermediates) Target.CsiDispatch(Sequence);
    Enter(TState::Ground);
}

void TTokenizer::BeginEscape() {
    Sequence.IntermediateCount = 0;
    TooManyIntermediates = false;
    Sequence.PrivateMarker = 0;
    Sequence.ParamCount = 0;
    Sequence.Final = 0;
    Enter(TState::Escape);
}

void TTokenizer::BeginCsi() {
    Field = 0;
    FieldHasDigits = false;
    Enter(TState::CsiEntry);
}

void TTokenizer::BeginString(TState state) {
    StringLength = 0;
    Enter(state);
}

void TTokenizer::Collect(unsigned char c) {
    if (Sequence.IntermediateCount == TSequence::MaxIntermediates) {
        TooManyIntermediates = true;
        return;
    }
    Sequence.Intermediates[static_cast<std::size_t>(Sequence.IntermediateCount++)] =
        static_cast<char>(c);
}

void TTokenizer::ParamByte(unsigned char c) {
    if (c == ';') return FinishParam();
    Field = std::min(Field * 10 + (c - '0'), TSequence::MaxParamValue);
    FieldHasDigits = true;
}

// Empty fields give no parameter; parameters beyond MaxParams are dropped.
void TTokenizer::FinishParam() {
    if (FieldHasDigits && Sequence.ParamCount < TSequence::MaxParams)
        Sequence.Params[static_cast<std::size_t>(Sequence.ParamCount++)] = Field;
    Field = 0;
    FieldHasDigits = false;
}

// Control strings end with BEL or ST (ESC \). Any ESC ends the string and begins the next
// sequence, so ST is an ESC followed by an ignored final. CAN and SUB cancel the string.
void TTokenizer::StringByte(unsigned char c) {
    switch (c) {
    case BEL:
        EndString();
        Enter(TState::Ground);
        break;
    case ESC:
        EndString();
        BeginEscape();
        break;
    case CAN:
    case SUB:
        Enter(TState::Ground);
        break;
    default:
        // Other controls inside a string are dropped.
        if (c >= 0x20 && StringLength < MaxStringLength)
            String[StringLength++] = static_cast<char>(c);
        break;
    }
}

void TTokenizer::EndString() {
    const std::string_view payload(String.data(), StringLength);
    if (State == TState::OscString) Target.OscString(payload);
    if (State == TState::DcsString) Target.DcsString(payload);
}

} // namespace korvane
