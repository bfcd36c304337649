// The DEC/ECMA-48 state machine: classifies bytes into printable runs, controls,
// ESC and CSI sequences and control strings, and hands each to a dispatcher. The states
// and their actions are one switch (Step), as the DEC parser diagram draws them; printable
// runs in the ground state and parameter digits take a fast path around it, and so do
// whole lines of text and SGR after a line feed, for a dispatcher that floods them in
// (WholeLines). Which bytes are text, controls or sequences is decided here alone.
#pragma once

#include "terminal/Dispatch.h"
#include "terminal/Simd.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvane {

namespace tokenizer {

inline constexpr unsigned char NUL = 0x00, BEL = 0x07, BS = 0x08, HT = 0x09, LF = 0x0A, VT = 0x0B,
                               FF = 0x0C, CR = 0x0D, SO = 0x0E, SI = 0x0F, CAN = 0x18, SUB = 0x1A,
                               ESC = 0x1B, DEL = 0x7F;

// In the ground state every byte is printed except the controls that act, ESC and DEL:
// this dialect prints CAN and SUB, and bytes from 0x80 up are encoded text. Controls and
// sequences are ASCII, so no byte of a multi-byte character can be taken for one.
constexpr std::array<bool, 256> MakePrintable() {
    std::array<bool, 256> t{};
    for (auto& v : t)
        v = true;
    for (unsigned char c : {NUL, BEL, BS, HT, LF, VT, FF, CR, SO, SI, ESC, DEL})
        t[c] = false;
    return t;
}
inline constexpr auto Printable = MakePrintable();

// The one scan of text: the length of the run at p of bytes from 0x20 up but DEL, or with
// Ascii of those below 0x80 only (what a flood takes without decoding). Sixteen bytes at a
// time where the processor allows; the byte-wise twin is the scalar build's.
template <bool Ascii> inline std::size_t TextRun(const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
#if KORVANE_SIMD
    constexpr std::size_t block = sizeof(__m128i);
    const __m128i del = _mm_set1_epi8(0x7F);
    while (i + block <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        unsigned stop;
        if constexpr (Ascii) {
            // Signed: bytes from 0x80 up are below 0x20 too.
            const __m128i ok =
                _mm_andnot_si128(_mm_cmpeq_epi8(v, del), _mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F)));
            stop = static_cast<unsigned>(_mm_movemask_epi8(ok)) ^ 0xFFFFu;
        } else {
            const __m128i space = _mm_set1_epi8(0x20);
            stop = static_cast<unsigned>(
                (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, space), v)) ^ 0xFFFF) |
                _mm_movemask_epi8(_mm_cmpeq_epi8(v, del)));
        }
        if (stop != 0) return i + static_cast<std::size_t>(std::countr_zero(stop));
        i += block;
    }
#endif
    if constexpr (Ascii) {
        while (i < n && p[i] - 0x20u < 0x5Fu)
            ++i;
    } else {
        while (i < n && p[i] >= 0x20 && p[i] != DEL)
            ++i;
    }
    return i;
}

// Length of the printable run at p: text up to a control or DEL, and on through the
// controls this dialect prints (rare, so the table decides them).
inline std::size_t PrintableRun(const unsigned char* p, std::size_t n) {
    std::size_t i = TextRun<false>(p, n);
    while (i < n && Printable[p[i]])
        ++i;
    return i;
}

inline bool IsIntermediate(unsigned char c) {
    return c >= 0x20 && c <= 0x2F;
}
inline bool IsFinal(unsigned char c) {
    return c >= 0x40 && c <= 0x7E;
}
inline bool IsParamByte(unsigned char c) {
    return (c >= '0' && c <= ':') || c == ';';
}
inline bool IsPrivateMarker(unsigned char c) {
    return c >= 0x3C && c <= 0x3F;
}

// Ends a parameter field of s: empty fields give no parameter but are marked (not after a
// ':'); parameters beyond MaxParams are dropped. colon: the field followed a ':'.
inline void StoreParam(TSequence& s, std::int32_t field, bool digits, bool colon) {
    if (digits && s.ParamCount < TSequence::MaxParams) {
        if (colon) s.SubParams |= 1u << s.ParamCount;
        s.Params[static_cast<std::size_t>(s.ParamCount++)] = field;
    } else if (!digits && !colon) {
        s.EmptyFields |= 1u << s.ParamCount;
    }
}

// A CSI sequence of parameters and a final only, as nearly all are, read into s in one
// pass from its ESC. Returns the bytes used, or 0 for anything else (intermediates,
// controls inside, a sequence cut by the end of the input).
[[gnu::always_inline]] inline std::size_t ParseCsi(const unsigned char* p, std::size_t n,
                                                   TSequence& s) {
    if (n < 3 || p[0] != ESC || p[1] != '[') return 0;
    s.IntermediateCount = 0;
    s.ParamCount = 0;
    s.EmptyFields = 0;
    s.SubParams = 0;
    std::size_t j = 2;
    s.PrivateMarker = IsPrivateMarker(p[j]) ? p[j++] : 0;
    // The field in registers.
    std::int32_t field = 0;
    bool digits = false, colon = false;
    const auto finish = [&] {
        StoreParam(s, field, digits, colon);
        field = 0;
        digits = false;
    };
    for (; j < n; ++j) {
        const unsigned d = p[j] - unsigned{'0'};
        if (d <= 9) {
            field = std::min(field * 10 + static_cast<std::int32_t>(d), TSequence::MaxParamValue);
            digits = true;
        } else if (p[j] == ';' || p[j] == ':') {
            finish();
            colon = p[j] == ':';
        } else {
            break;
        }
    }
    if (j == n || !IsFinal(p[j])) return 0;
    finish();
    s.Final = p[j];
    return j + 1;
}

// Whole lines from a line's start for a flood, which takes them at once: each line's text
// runs, SGR sequences and CR LF are handed to it. A line with anything else, or one the
// flood refuses, is dropped from it and left to the usual way with the rest of the read.
// Returns the bytes of the lines taken.
template <class TFlood>
std::size_t WholeLines(TFlood& flood, const unsigned char* p, std::size_t n) {
    std::size_t at = 0;
    while (flood.Room()) {
        // Most lines of a flood are one run of ASCII before CR LF.
        if (const std::size_t run = TextRun<true>(p + at, n - at);
            run != 0 && n - at - run >= 2 && p[at + run] == CR && p[at + run + 1] == LF &&
            flood.PlainLine(p + at, run)) {
            at += run + 2;
            continue;
        }
        flood.BeginLine();
        std::size_t i = at;
        bool whole = false;
        while (i < n) {
            const unsigned char c = p[i];
            std::size_t used;
            if (c - 0x20u < 0x5Fu) {
                used = TextRun<true>(p + i, n - i);
                if (!flood.Ascii(p + i, used)) break;
            } else if (c == CR) {
                whole = i + 1 < n && p[i + 1] == LF && flood.EndLine();
                i += 2;
                break;
            } else if (c >= 0x80) {
                if ((used = flood.Utf8(p + i, n - i)) == 0) break;
            } else if (c == ESC) {
                if ((used = flood.Sgr(p + i, n - i)) == 0) break;
            } else {
                break;
            }
            i += used;
        }
        if (!whole) {
            flood.DropLine();
            break;
        }
        at = i;
    }
    return at;
}

} // namespace tokenizer

// TTarget is ITerminalDispatch, or a final dispatcher class so that the calls of the hot
// paths are direct (a terminal passes its own).
template <class TTarget> class TBasicTokenizer {
public:
    // Titles and link URIs fit; nothing here needs the rest of a longer string.
    static constexpr std::size_t MaxStringLength = 4096;

    explicit TBasicTokenizer(TTarget& target) : Target(target) {}
    TBasicTokenizer(const TBasicTokenizer&) = delete;
    TBasicTokenizer& operator=(const TBasicTokenizer&) = delete;

    // Bytes in order; a sequence may be split anywhere between calls.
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
    [[gnu::always_inline]] inline std::size_t WholeCsi(const unsigned char* p, std::size_t n);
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

    TTarget& Target;
    TState State = TState::Ground;
    TSequence Sequence;
    bool TooManyIntermediates = false;
    std::int32_t Field = 0; // parameter being read
    bool FieldHasDigits = false;
    bool ColonBefore = false; // the field being read follows a ':'

    std::array<char, MaxStringLength> String{};
    std::size_t StringLength = 0;
};

template <class TTarget> void TBasicTokenizer<TTarget>::Feed(std::string_view codes) {
    const auto* p = reinterpret_cast<const unsigned char*>(codes.data());
    const std::size_t n = codes.size();
    std::size_t i = 0;
    std::size_t linesFrom = 0; // no whole lines to take before this
    while (i < n) {
        if (State == TState::Ground) {
            if (tokenizer::Printable[p[i]]) {
                const std::size_t run = tokenizer::PrintableRun(p + i, n - i);
                Target.Print(codes.substr(i, run));
                i += run;
            } else {
                Target.EndText();
                if (const std::size_t used = WholeCsi(p + i, n - i); used != 0) {
                    i += used;
                    continue;
                }
                const unsigned char c = p[i++];
                Step(c);
                // Where a line begins, the dispatcher may take whole lines at once.
                if constexpr (requires { Target.OpenLines(); }) {
                    if (c == tokenizer::LF && i >= linesFrom && i < n) {
                        TLinesRead lines;
                        if (auto* const flood = Target.OpenLines())
                            lines = Target.CloseLines(tokenizer::WholeLines(*flood, p + i, n - i),
                                                      n - i);
                        i += lines.Used;
                        linesFrom = i + lines.Checked;
                    }
                }
            }
            continue;
        }
        if (State == TState::CsiEntry || State == TState::CsiParam) {
            // Digits and separators, the bulk of a colour sequence, in one tight loop.
            const std::size_t from = i;
            while (i < n && tokenizer::IsParamByte(p[i]))
                ParamByte(p[i++]);
            if (i != from) {
                State = TState::CsiParam;
                continue;
            }
        }
        Step(p[i++]);
    }
}

// A CSI sequence of parameters and a final only, as nearly all are, read in one pass from
// its ESC. Returns the bytes used; 0 leaves the sequence to Step (intermediates, controls
// inside, or cut by the end of the input), which starts it afresh from the ESC.
template <class TTarget>
std::size_t TBasicTokenizer<TTarget>::WholeCsi(const unsigned char* p, std::size_t n) {
    const std::size_t used = tokenizer::ParseCsi(p, n, Sequence);
    if (used != 0) Target.CsiDispatch(Sequence);
    return used;
}

template <class TTarget> void TBasicTokenizer<TTarget>::Step(unsigned char c) {
    switch (State) {
    case TState::Ground: // printable runs never come here (see Feed)
        if (c == tokenizer::ESC) {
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
        if (tokenizer::IsIntermediate(c)) {
            Collect(c);
            Enter(TState::EscapeIntermediate);
        } else if (c != tokenizer::DEL) {
            EscapeFinal(c);
        }
        break;
    case TState::CsiEntry:
    case TState::CsiParam:
        if (tokenizer::IsParamByte(c)) {
            ParamByte(c);
            Enter(TState::CsiParam);
        } else if (tokenizer::IsPrivateMarker(c) && State == TState::CsiEntry) {
            Sequence.PrivateMarker = c;
            Enter(TState::CsiParam);
        } else if (c >= 0x3C && c <= 0x3F) { // a misplaced marker
            Enter(TState::CsiIgnore);
        } else if (tokenizer::IsIntermediate(c)) {
            Collect(c);
            Enter(TState::CsiIntermediate);
        } else if (tokenizer::IsFinal(c)) {
            CsiFinal(c);
        }
        break;
    case TState::CsiIntermediate:
        if (tokenizer::IsIntermediate(c)) {
            Collect(c);
        } else if (tokenizer::IsFinal(c)) {
            CsiFinal(c);
        } else if (c != tokenizer::DEL) {
            Enter(TState::CsiIgnore);
        }
        break;
    default: // CsiIgnore
        if (tokenizer::IsFinal(c)) Enter(TState::Ground);
        break;
    }
}

// C0 inside an ESC or CSI sequence: the acting controls run as in the ground state, ESC
// starts a new sequence, CAN and SUB cancel; the rest would print and is dropped instead.
template <class TTarget> void TBasicTokenizer<TTarget>::ControlInSequence(unsigned char c) {
    switch (c) {
    case tokenizer::CAN:
    case tokenizer::SUB:
        Enter(TState::Ground);
        break;
    case tokenizer::ESC:
        BeginEscape();
        break;
    case tokenizer::BS:
    case tokenizer::HT:
    case tokenizer::LF:
    case tokenizer::VT:
    case tokenizer::FF:
    case tokenizer::CR:
    case tokenizer::SO:
    case tokenizer::SI:
        Target.Execute(c);
        break;
    default:
        break;
    }
}

// Right after ESC, four finals open a CSI or a control string; every other final (and
// any final after an intermediate) ends an ESC sequence.
template <class TTarget> void TBasicTokenizer<TTarget>::EscapeFinal(unsigned char c) {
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

template <class TTarget> void TBasicTokenizer<TTarget>::CsiFinal(unsigned char c) {
    FinishParam();
    Sequence.Final = c;
    if (!TooManyIntermediates) Target.CsiDispatch(Sequence);
    Enter(TState::Ground);
}

template <class TTarget> void TBasicTokenizer<TTarget>::BeginEscape() {
    Sequence.IntermediateCount = 0;
    TooManyIntermediates = false;
    Sequence.PrivateMarker = 0;
    Sequence.ParamCount = 0;
    Sequence.EmptyFields = 0;
    Sequence.SubParams = 0;
    Sequence.Final = 0;
    Enter(TState::Escape);
}

template <class TTarget> void TBasicTokenizer<TTarget>::BeginCsi() {
    Field = 0;
    FieldHasDigits = false;
    ColonBefore = false;
    Enter(TState::CsiEntry);
}

template <class TTarget> void TBasicTokenizer<TTarget>::BeginString(TState state) {
    StringLength = 0;
    Enter(state);
}

template <class TTarget> void TBasicTokenizer<TTarget>::Collect(unsigned char c) {
    if (Sequence.IntermediateCount == TSequence::MaxIntermediates) {
        TooManyIntermediates = true;
        return;
    }
    Sequence.Intermediates[static_cast<std::size_t>(Sequence.IntermediateCount++)] =
        static_cast<char>(c);
}

template <class TTarget> void TBasicTokenizer<TTarget>::ParamByte(unsigned char c) {
    if (c == ';' || c == ':') {
        FinishParam();
        ColonBefore = c == ':';
        return;
    }
    Field = std::min(Field * 10 + (c - '0'), TSequence::MaxParamValue);
    FieldHasDigits = true;
}

template <class TTarget> void TBasicTokenizer<TTarget>::FinishParam() {
    tokenizer::StoreParam(Sequence, Field, FieldHasDigits, ColonBefore);
    Field = 0;
    FieldHasDigits = false;
}

// Control strings end with BEL or ST (ESC \). Any ESC ends the string and begins the next
// sequence, so ST is an ESC followed by an ignored final. CAN and SUB cancel the string.
template <class TTarget> void TBasicTokenizer<TTarget>::StringByte(unsigned char c) {
    switch (c) {
    case tokenizer::BEL:
        EndString();
        Enter(TState::Ground);
        break;
    case tokenizer::ESC:
        EndString();
        BeginEscape();
        break;
    case tokenizer::CAN:
    case tokenizer::SUB:
        Enter(TState::Ground);
        break;
    default:
        // Other controls inside a DCS string are dropped; an OSC string keeps them, so
        // that a link holding one can be refused rather than mended.
        if ((c >= 0x20 || State == TState::OscString) && StringLength < MaxStringLength)
            String[StringLength++] = static_cast<char>(c);
        break;
    }
}

template <class TTarget> void TBasicTokenizer<TTarget>::EndString() {
    const std::string_view payload(String.data(), StringLength);
    if (State == TState::OscString) Target.OscString(payload);
    if (State == TState::DcsString) Target.DcsString(payload);
}

using TTokenizer = TBasicTokenizer<ITerminalDispatch>;

} // namespace korvane
