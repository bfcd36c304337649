// Drives the terminal core with arbitrary bytes (decoded as UTF-8 or Latin-1), resizes,
// scroll regions, capacities, resets and connection ends between chunks, and checks the screen
// model's invariants after each step. The tokenizer alone must keep its tokens within their bounds;
// a second pass checks that chunking never changes the result, with and without a transcript
// (floods of whole lines are taken together only without one).
#include "terminal/Terminal.h"
#include "terminal/Tokenizer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

using namespace korvane;

namespace {

// Small sizes keep every run fast while still reaching the edge cases of 1x1 screens.
constexpr int MaxFuzzColumns = 120;
constexpr int MaxFuzzRows = 50;
constexpr int MaxFuzzScrollback = 20;

void Require(bool ok) {
    if (!ok) std::abort();
}

// The VT100 type knows the eight colours only.
bool ValidColor(TColor c, TTerminalType type) {
    if (type == TTerminalType::Xterm256Color) return true;
    return c == DefaultColor || (IsIndexColor(c) && ColorValue(c) < PaletteSize);
}

bool ValidStyle(const TStyle& s, TTerminalType type) {
    return ValidColor(s.Fg, type) && ValidColor(s.Bg, type) && (s.Attr & ~attrAll) == 0 &&
           s.Spare == 0;
}

// Every cell holds a code point, a tail that some head precedes, or a cluster code the
// pool still knows, and a style the screen's table holds.
void CheckLine(const TScreenLine& line, const TTerminal& term) {
    const TScreenBuffer& b = term.Screen();
    Require(static_cast<int>(line.Cells.size()) == b.Columns);
    for (const TScreenCell& c : line.Cells) {
        Require(b.Styles.Holds(c.Style) && c.Spare == 0);
        Require(ValidStyle(b.StyleOf(c), term.Type()));
        Require(c.Ch <= 0x10FFFF || c.Ch == WideTailChar || !term.Clusters().Lookup(c.Ch).empty());
    }
    Require(line.Cells.empty() || line.Cells[0].Ch != WideTailChar);
}

// The cell scan is the costly part; callers ask for it every few steps and at the end. It
// reads the rows a flood left waiting written, as a reader does.
void CheckInvariants(TTerminal& term, bool cells = true) {
    const TScreenBuffer& b = cells ? term.Screen() : std::as_const(term).Screen();
    Require(static_cast<int>(b.Lines.size()) == b.Rows);
    Require(b.CursorY >= 0 && b.CursorY < b.Rows);
    Require(b.CursorX >= 0 && b.CursorX <= b.Columns);
    Require(1 <= b.ScrollTop && b.ScrollTop <= b.ScrollBottom && b.ScrollBottom <= b.Rows);
    Require(ValidStyle(b.Pen, term.Type()));
    // A narrower width spreads a full scrollback over more rows; they stay until new lines
    // push them out, never more than the narrowest width needs for the same text.
    Require(b.ScrollBackCount() <= std::max(b.ScrollBack.MaxLines, 0) * MaxFuzzColumns);
    if (cells) {
        for (const auto& line : b.Lines)
            CheckLine(*line, term);
        for (int age = 1; age <= b.ScrollBackCount(); ++age)
            CheckLine(b.ScrollBack.GetLine(age), term);
    }
}

// Every token the tokenizer hands on stays within the bounds its dispatchers rely on.
class TBoundsCheck final : public ITerminalDispatch {
public:
    void Print(std::string_view run) override { Require(!run.empty()); }
    void Execute(unsigned char control) override { Require(control < 0x20 || control == 0x7F); }
    void EscDispatch(const TSequence& s) override {
        Check(s);
        Require(s.Final >= 0x30 && s.Final <= 0x7E);
    }
    void CsiDispatch(const TSequence& s) override {
        Check(s);
        Require(s.Final >= 0x40 && s.Final <= 0x7E);
    }
    void OscString(std::string_view payload) override {
        Require(payload.size() <= TTokenizer::MaxStringLength);
    }
    void DcsString(std::string_view payload) override {
        Require(payload.size() <= TTokenizer::MaxStringLength);
    }

private:
    static void Check(const TSequence& s) {
        Require(s.ParamCount >= 0 && s.ParamCount <= TSequence::MaxParams);
        for (int i = 0; i < s.ParamCount; ++i)
            Require(s.Param(i) >= 0 && s.Param(i) <= TSequence::MaxParamValue);
        Require(s.IntermediateCount >= 0 && s.IntermediateCount <= TSequence::MaxIntermediates);
    }
};

void Tokens(const std::uint8_t* data, std::size_t size) {
    TBoundsCheck check;
    TTokenizer tokenizer(check);
    const std::size_t chunk = size > 0 ? 1 + data[size - 1] % 17 : 1;
    for (std::size_t at = 0; at < size; at += chunk)
        tokenizer.Feed(
            std::string_view(reinterpret_cast<const char*>(data) + at, std::min(chunk, size - at)));
}

// A reply is made of this terminal's own bytes only, never of text the host sent: the
// letters of its answers (device attributes, status, modes, sizes, DECRQSS and its version
// string), digits and separators, and capabilities with their values in hexadecimal.
void CheckReply(std::string_view reply) {
    Require(!reply.empty() && reply.size() <= 48 && reply[0] == '\x1b');
    constexpr std::string_view alphabet =
        "[?>;$0123456789.cnRytPrmqsu |\\\x1bKorvane]:/bdfgh\"+=ABCDEF";
    for (char c : reply.substr(1))
        Require(alphabet.find(c) != std::string_view::npos);
}

TTerminalType TypeOf(const std::uint8_t* data, std::size_t size) {
    return size > 0 && (data[0] & 0x80) != 0 ? TTerminalType::Xterm256Color : TTerminalType::VT100;
}

// An SGR with an extended colour in one of its forms, whole or cut short, a link, or a
// rectangle function, protection or colour control with its corners or entries.
std::string Rendition(int form, int a, int b) {
    const std::string n = std::to_string(a), m = std::to_string(b);
    const std::string corners =
        n + ';' + m + ';' + std::to_string(b % 9) + ';' + std::to_string(a % 30);
    switch (form % 14) {
    case 0:
        return "\x1b[38;5;" + n + 'm';
    case 1:
        return "\x1b[48;2;" + n + ';' + m + ";" + n + 'm';
    case 2:
        return "\x1b[38:5:" + n + 'm';
    case 3:
        return "\x1b[48:2::" + n + ':' + m + ':' + n + 'm';
    case 4:
        return "\x1b[38:2:" + n + ':' + m + ':' + n + ";3;9m";
    case 5:
        return "\x1b[1;38;2;" + n + "m"; // cut short
    case 6:
        return "\x1b[38:2:" + n + ";" + m + "m"; // a bad colon form
    case 7:
        return "\x1b]8;id=" + n + ";http://h/" + m + "\x1b\\";
    case 8:
        return "\x1b]8;;\x1b\\";
    case 10:
        return "\x1b[" + corners + ";1;" + m + ';' + n + "$v";
    case 11:
        return "\x1b[" + std::to_string(a % 3) + "\"q\x1b[" + corners + (b % 2 ? "${" : "$z") +
               "\x1b[?" + std::to_string(b % 4) + (a % 2 ? 'J' : 'K');
    case 12:
        return "\x1b[" + std::to_string(32 + a % 100) + ';' + corners + "$x";
    case 13:
        return "\x1b]4;" + n + ";?;" + m + ";#" + n + "\x1b\\\x1b]1" + std::to_string(b % 20) +
               ";?\x07";
    default:
        return "\x1b[" + std::to_string(a % 110) + ';' + std::to_string(b % 110) + 'm';
    }
}

// Control bytes pick an operation; the bytes after a feed operation are text.
void Operations(const std::uint8_t* data, std::size_t size) {
    struct TChecks : ITerminalEvents {
        void Reply(std::string_view bytes) override { CheckReply(bytes); }
        // Clipboard text is decoded from a whole kept string, so it is always shorter.
        void Clipboard(std::string_view text) override {
            Require(text.size() < TTokenizer::MaxStringLength);
        }
    } checks;
    TTerminal term;
    term.SetType(TypeOf(data, size));
    term.SetEvents(&checks);
    TScreenBuffer& b = term.Screen();
    term.SetScrollbackLines(MaxFuzzScrollback);
    b.Styles.SetSweepFloor(8); // sweeps happen within a short input
    std::size_t i = 0;
    int steps = 0;
    auto next = [&]() -> int { return i < size ? data[i++] : 0; };
    while (i < size) {
        const int op = next();
        switch (op % 8) {
        case 5:
            b.Resize(1 + next() % MaxFuzzColumns, 1 + next() % MaxFuzzRows);
            break;
        case 6: {
            const int top = 1 + next() % b.Rows;
            b.ScrollTop = top;
            b.ScrollBottom = top + next() % (b.Rows - top + 1);
            break;
        }
        case 7:
            switch (next() % 9) {
            case 0:
                b.ScrollBack.SetMaxLines(next() % (MaxFuzzScrollback + 3) - 2);
                break;
            case 1:
                b.KeepBottomOnShrink = !b.KeepBottomOnShrink;
                break;
            case 2:
                term.Reset();
                break;
            case 3:
                b.DefaultFg = next() - 64;
                b.DefaultBg = next() - 64;
                break;
            case 4:
                term.SetAmbiguousWide(next() % 2 == 1);
                break;
            case 5: // the legacy ones: four-byte characters, ASCII trail bytes
                switch (next() % 4) {
                case 0:
                    term.SetEncoding(TTextEncoding::Utf8);
                    break;
                case 1:
                    term.SetEncoding(TTextEncoding::Latin1);
                    break;
                case 2:
                    term.SetEncoding(std::string_view("GB18030"));
                    break;
                default:
                    term.SetEncoding(std::string_view("Shift_JIS"));
                    break;
                }
                break;
            case 6:
                term.Finish();
                break;
            case 7:
                term.Write(Rendition(next(), next(), next()));
                break;
            default:
                b.ScrollUp();
                b.ScrollDown();
                break;
            }
            break;
        default: {
            const std::size_t n = std::min<std::size_t>(1 + op * 4, size - i);
            term.Write(std::string_view(reinterpret_cast<const char*>(data + i), n));
            i += n;
            break;
        }
        }
        constexpr int cellScanEvery = 8;
        CheckInvariants(term, ++steps % cellScanEvery == 0);
    }
    CheckInvariants(term);
}

struct TState {
    std::string Cells, Transcript;
    int X, Y, ScrollBack;
    bool Prompt;
    bool operator==(const TState&) const = default;
};

// transcript: with the capture log's form kept, which makes floods of lines take the
// usual way.
TState Replay(std::string_view text, std::size_t chunk, TTerminalType type, bool transcript) {
    TTerminal term;
    term.SetType(type);
    term.Resize(23, 7); // odd sizes: tab stops and wraps fall differently
    term.MarkPrompt();
    term.SetTranscribing(transcript);
    TState s{};
    for (std::size_t at = 0; at < text.size(); at += chunk)
        s.Transcript += term.Write(text.substr(at, chunk)).Transcript;
    term.Finish();
    CheckInvariants(term);
    const TScreenBuffer& b = term.Screen();
    for (int row = -b.ScrollBackCount(); row < b.Rows; ++row) {
        for (const TScreenCell& c : b.GetLine(row).Cells) {
            s.Cells.append(reinterpret_cast<const char*>(&c.Ch), sizeof c.Ch);
            s.Cells.append(reinterpret_cast<const char*>(&b.StyleOf(c)), sizeof(TStyle));
        }
    }
    s.X = b.CursorX;
    s.Y = b.CursorY;
    s.ScrollBack = b.ScrollBackCount();
    s.Prompt = term.AtPrompt();
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Operations(data, size);
    Tokens(data, size);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t chunk = size > 0 ? 1 + data[0] % 13 : 1;
    const TTerminalType type = TypeOf(data, size);
    for (bool transcript : {true, false})
        Require(Replay(text, text.size() + 1, type, transcript) ==
                Replay(text, chunk, type, transcript));
    return 0;
}
