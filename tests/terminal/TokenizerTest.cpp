// The grammar alone: byte strings in, the dispatcher calls they make out, recorded as text.
// Every case is also fed byte by byte and in random pieces and must make the same calls.
#include "terminal/Tokenizer.h"

#include "terminal/Dispatch.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace korvane;

namespace {

// Adjacent print runs are joined: where a run splits depends on the chunks.
class TRecorder final : public ITerminalDispatch {
public:
    // Print asserts the tokenizer never reports an empty run, then appends to the last entry when
    // that entry is already a print. This way "ab" fed as "a" then "b" records one "print ab",
    // just as it does when fed whole.
    void Print(std::string_view run) override {
        EXPECT_FALSE(run.empty());
        // rfind with position 0 tests only the prefix. With no calls yet, or a last call of any
        // other kind, a new "print " entry is started.
        if (Calls.empty() || Calls.back().rfind("print ", 0) != 0) Calls.emplace_back("print ");
        Calls.back() += run;
    }
    void Execute(unsigned char control) override {
        char text[16];
        // Two lowercase hex digits, so carriage return records as "exec 0d" and DEL as "exec 7f",
        // the form the expected lists use.
        std::snprintf(text, sizeof text, "exec %02x", control);
        Calls.emplace_back(text);
    }
    void EscDispatch(const TSequence& s) override {
        // Intermediates come before the final byte, so ESC ( 0 records as "ESC (0".
        Calls.push_back("ESC " + std::string(s.IntermediateBytes()) + char(s.Final));
    }
    void CsiDispatch(const TSequence& s) override {
        std::string call = "CSI ";
        if (s.PrivateMarker) call += char(s.PrivateMarker);
        // The first parameter has no separator, each later one gets ':' when IsSub(i) and ';'
        // otherwise. For example, ESC [ 38:5:1 m records as "CSI 38:5:1m"; a private marker, when
        // non-zero, comes right after "CSI ".
        for (int i = 0; i < s.ParamCount; ++i)
            call += (i ? (s.IsSub(i) ? ":" : ";") : "") + std::to_string(s.Param(i));
        Calls.push_back(call + std::string(s.IntermediateBytes()) + char(s.Final));
    }
    void OscString(std::string_view payload) override {
        Calls.push_back("OSC " + std::string(payload));
    }
    void DcsString(std::string_view payload) override {
        Calls.push_back("DCS " + std::string(payload));
    }
    // Every dispatch in the order it arrived; Tokenize returns this list for comparison.
    std::vector<std::string> Calls;
};

using TCalls = std::vector<std::string>;

// A fresh recorder and tokenizer for each call, so nothing carries over between cuttings. The
// chunks all go to the one tokenizer in order, so any state held across a chunk boundary is
// exercised.
TCalls Tokenize(const std::vector<std::string_view>& chunks) {
    TRecorder recorder;
    TTokenizer tokenizer(recorder);
    for (std::string_view chunk : chunks)
        tokenizer.Feed(chunk);
    return recorder.Calls;
}

// Feeds the input whole, byte by byte and in random pieces; all must agree.
TCalls Replay(const std::string& input) {
    // The reference result: each other cutting must equal it, and Check compares it with the
    // expected calls.
    const TCalls whole = Tokenize({input});
    // One-byte views into input, which outlives them because every Tokenize call here ends before
    // Replay returns.
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < input.size(); ++i)
        bytes.push_back(std::string_view(input).substr(i, 1));
    EXPECT_EQ(Tokenize(bytes), whole) << "byte by byte";
    // Seeding with the input length makes each case's random cuts the same on every run, while
    // cases of different lengths get different cuts.
    std::mt19937 random(static_cast<unsigned>(input.size()));
    for (int round = 0; round < 4; ++round) {
        std::vector<std::string_view> pieces;
        for (std::size_t at = 0; at < input.size();) {
            // Pieces are 1 to 7 bytes; substr clamps the last one. For a 10-byte input with draws
            // 7 then 5, the pieces are 7 and 3 bytes and at reaches 12, ending the loop.
            const std::size_t n = std::uniform_int_distribution<std::size_t>(1, 7)(random);
            pieces.push_back(std::string_view(input).substr(at, n));
            at += n;
        }
        // Four rounds draw four different cuttings from the same generator.
        EXPECT_EQ(Tokenize(pieces), whole) << "random pieces, round " << round;
    }
    return whole;
}

struct TCase {
    const char* name;
    std::string input;
    TCalls calls;
};

// The trace also labels failures raised inside Replay, so a chunking mismatch names its case.
void Check(const std::vector<TCase>& cases) {
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Replay(c.input), c.calls);
    }
}

const std::string Esc = "\x1b";
// CSI written as its two-byte 7-bit form, ESC followed by '['.
const std::string Csi = "\x1b[";

// In ground state, printable text is batched into runs, while controls are executed one byte each;
// CAN, SUB and bytes from 0x80 up join print runs.
TEST(Tokenizer, GroundState) {
    Check({
        {"text", "ab", {"print ab"}},
        {"acting controls are executed",
         "a\r\nb\b\t\x0e\x0f",
         {"print a", "exec 0d", "exec 0a", "print b", "exec 08", "exec 09", "exec 0e", "exec 0f"}},
        {"NUL and BEL are executed", std::string("\0\x07", 2), {"exec 00", "exec 07"}},
        {"FF, VT and DEL are executed; CAN, SUB and 8-bit bytes print",
         "\x0c\x0b\x18\x1a\x7f\xe9\xff",
         {"exec 0c", "exec 0b", "print \x18\x1a", "exec 7f", "print \xe9\xff"}},
        {"DEL is found inside a long run",
         "0123456789abcdefg\x7fh",
         {"print 0123456789abcdefg", "exec 7f", "print h"}},
    });
}

// An ESC sequence collects intermediates and ends on its final byte. Too many intermediates, CAN,
// SUB or a byte from 0x80 up drop it, and a new ESC starts over.
TEST(Tokenizer, EscapeSequences) {
    Check({
        {"final alone", Esc + "7" + Esc + "c", {"ESC 7", "ESC c"}},
        {"intermediates", Esc + "(0" + Esc + "#8" + Esc + ")B", {"ESC (0", "ESC #8", "ESC )B"}},
        {"too many intermediates ignore the sequence", Esc + "(((0x", {"print x"}},
        {"'[' after an intermediate is a final", Esc + "([x", {"ESC ([", "print x"}},
        {"DEL inside is ignored", Esc + "\x7f" + "7", {"ESC 7"}},
        {"ESC restarts", Esc + "(" + Esc + "7", {"ESC 7"}},
        {"CAN and SUB cancel", Esc + "\x18x" + Esc + "(\x1ay", {"print xy"}},
        {"controls inside are executed", Esc + "(\r0", {"exec 0d", "ESC (0"}},
        {"an 8-bit byte ends it unprinted", Esc + "(\xe9x", {"print x"}},
    });
}

TEST(Tokenizer, ControlSequences) {
    // Twenty-one parameters, one more than the twenty kept, so "21" is the one dropped.
    const std::string twentyOne = "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21";
    Check({
        {"parameters", Csi + "1;31m", {"CSI 1;31m"}},
        {"no parameters", Csi + "m" + Csi + "H", {"CSI m", "CSI H"}},
        {"empty fields give no parameter", Csi + ";5H" + Csi + "2;;3r", {"CSI 5H", "CSI 2;3r"}},
        {"zero is a parameter", Csi + "0J", {"CSI 0J"}},
        {"private markers",
         Csi + "?1;1049h" + Csi + ">c" + Csi + "=1c" + Csi + "<0m",
         {"CSI ?1;1049h", "CSI >c", "CSI =1c", "CSI <0m"}},
        {"intermediates", Csi + "2 q" + Csi + "!p", {"CSI 2 q", "CSI !p"}},
        {"too many intermediates ignore the sequence", Csi + "1 !\"qx", {"print x"}},
        {"parameter after an intermediate ignores the sequence", Csi + " 1qx", {"print x"}},
        {"marker after a digit ignores the sequence", Csi + "1?2hX", {"print X"}},
        {"colon sub-parameters", Csi + "38:5:1mX", {"CSI 38:5:1m", "print X"}},
        // An empty sub-parameter is no parameter and not an empty field (which reads as 0).
        {"empty colour space", Csi + "1;38:2::10:20:30;4m", {"CSI 1;38:2:10:20:30;4m"}},
        {"a colon at either end", Csi + ":5;1:m", {"CSI 5;1m"}},
        {"semicolons after a colon group", Csi + "38:5:1;;2m", {"CSI 38:5:1;2m"}},
        {"overlong parameter saturates", Csi + "99999999999999999999C", {"CSI 65535C"}},
        {"parameters beyond twenty are dropped",
         Csi + twentyOne + "m",
         {"CSI 1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20m"}},
        {"CAN cancels", Csi + "31\x18X", {"print X"}},
        {"SUB cancels", Csi + "?1\x1aX", {"print X"}},
        {"ESC inside restarts", Csi + "31" + Csi + "1m", {"CSI 1m"}},
        {"controls inside are executed and the sequence goes on",
         Csi + "1\r2C",
         {"exec 0d", "CSI 12C"}},
        {"other C0 inside is dropped, FF is executed",
         Csi + "1" + std::string("\0\x07\x0c", 3) + "2m",
         {"exec 0c", "CSI 12m"}},
        {"DEL inside is ignored", Csi + "3\x7f" + "1m", {"CSI 31m"}},
        {"an 8-bit byte ends it unprinted", Csi + "3\xe9X", {"print X"}},
        {"state is fresh for the next sequence",
         Csi + "?1;2 h" + Csi + "5m",
         {"CSI ?1;2 h", "CSI 5m"}},
    });
}

TEST(Tokenizer, ControlStrings) {
    Check({
        {"OSC ended by BEL", Esc + "]0;my title\x07x", {"OSC 0;my title", "print x"}},
        {"OSC ended by ST", Esc + "]2;t" + Esc + "\\x", {"OSC 2;t", "ESC \\", "print x"}},
        {"OSC ended by another sequence", Esc + "]2;t" + Csi + "m", {"OSC 2;t", "CSI m"}},
        {"OSC cancelled by CAN", Esc + "]0;t\x18x", {"print x"}},
        {"OSC cancelled by SUB", Esc + "]0;t\x1ax", {"print x"}},
        {"controls inside OSC reach its reader", Esc + "]0;a\r\nb\x07", {"OSC 0;a\r\nb"}},
        {"controls inside DCS are dropped", Esc + "P1\r\n2\x07", {"DCS 12"}},
        {"8-bit bytes stay in a string", Esc + "]0;\xe9\x07", {"OSC 0;\xe9"}},
        {"empty OSC", Esc + "]\x07", {"OSC "}},
        {"long OSC keeps its head",
         Esc + "]" + std::string(TTokenizer::MaxStringLength + 100, 'x') + "\x07",
         {"OSC " + std::string(TTokenizer::MaxStringLength, 'x')}},
        {"DCS ended by ST", Esc + "P1$r0m" + Esc + "\\", {"DCS 1$r0m", "ESC \\"}},
        {"DCS ended by BEL", Esc + "Pq#0\x07", {"DCS q#0"}},
        {"SOS, PM and APC are consumed unseen",
         Esc + "Xsos\x07" + Esc + "^pm\x07" + Esc + "_apc" + Esc + "\\A",
         {"ESC \\", "print A"}},
        {"string state is fresh for the next string",
         Esc + "]abc\x07" + Esc + "]d\x07",
         {"OSC abc", "OSC d"}},
    });
}

// Each input leaves a sequence open. After Reset, "1m" must print as text rather than finish a
// CSI, and BEL must execute rather than end an OSC.
TEST(Tokenizer, ResetDropsAnOpenSequence) {
    for (const std::string& open : {Csi + "3", Esc + "(", Esc + "]0;t"}) {
        TRecorder recorder;
        TTokenizer tokenizer(recorder);
        tokenizer.Feed(open);
        EXPECT_FALSE(tokenizer.InGround()) << open;
        tokenizer.Reset();
        EXPECT_TRUE(tokenizer.InGround()) << open;
        tokenizer.Feed("1m\x07");
        EXPECT_EQ(recorder.Calls, (TCalls{"print 1m", "exec 07"})) << open;
    }
}

// The text scan in whichever form this build compiles (sixteen bytes at a time or byte by
// byte): each kind of byte that ends a run, at every offset around the block edges, with
// text of every length before it.
TEST(Tokenizer, TextRunEndsAtTheFirstByteThatStopsIt) {
    // EndsText is the expectation for TextRun<false>, EndsAscii for TextRun<true> and
    // EndsPrintable for PrintableRun. When true, the scan must return the byte's offset; otherwise
    // it returns the full length.
    struct TStop {
        unsigned char Byte;
        bool EndsText, EndsAscii, EndsPrintable;
    };
    // Per this table, TextRun<false> stops at 0x00, 0x1B, 0x1F, 0x18 and 0x7F but not at bytes
    // from 0x80. TextRun<true> stops at those bytes too. PrintableRun stops only at 0x00, 0x1B and
    // 0x7F. Space and 0x7E stop none of them.
    const TStop stops[] = {
        {0x00, true, true, true},    {0x1B, true, true, true},   {0x1F, true, true, false},
        {0x18, true, true, false},   {0x7F, true, true, true},   {0x80, false, true, false},
        {0xE9, false, true, false},  {0xFF, false, true, false}, {0x20, false, false, false},
        {0x7E, false, false, false},
    };
    for (const TStop& stop : stops) {
        // Lengths up to 40 put the stop byte at every offset of the first two sixteen-byte blocks
        // and into a third, covering both block edges.
        for (std::size_t length = 1; length <= 40; ++length) {
            for (std::size_t at = 0; at < length; ++at) {
                std::string text(length, 'a');
                text[at] = static_cast<char>(stop.Byte);
                text += '\n'; // always stops the printable run
                const auto* p = reinterpret_cast<const unsigned char*>(text.data());
                SCOPED_TRACE(testing::Message()
                             << "byte " << int(stop.Byte) << " at " << at << " of " << length);
                // For example, at length 5 with 0x1B at offset 2, the result is 2; with 0xE9
                // there, TextRun<false> scans all 5.
                EXPECT_EQ(tokenizer::TextRun<false>(p, length), stop.EndsText ? at : length);
                EXPECT_EQ(tokenizer::TextRun<true>(p, length), stop.EndsAscii ? at : length);
                // PrintableRun is given one byte more than the text runs. When the tested byte
                // does not stop it, the newline at offset length does, so the expected value is
                // still length.
                EXPECT_EQ(tokenizer::PrintableRun(p, text.size()),
                          stop.EndsPrintable ? at : length);
            }
        }
    }
}

} // namespace
