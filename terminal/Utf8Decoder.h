// UTF-8 of our own in front of the tokenizer: ASCII runs go through sixteen bytes at a
// time, a sequence cut between two chunks is kept for the next one, and invalid input
// turns into U+FFFD once per maximal subpart (the WHATWG decoder's behaviour).
#pragma once

#include "terminal/TextDecoder.h"

namespace korvane {

class TUtf8Decoder final : public ITextDecoder {
public:
    [[nodiscard]] std::size_t Decode(std::string_view bytes, char32_t* out) override;
    [[nodiscard]] std::size_t Flush(char32_t* out) override;
    void Reset() override;
    // Decoded U+0080..U+009F arrived as two bytes each: they are text, never C1 controls.
    [[nodiscard]] bool C1Controls() const override { return false; }

    [[nodiscard]] bool Pending() const override { return Needed != 0; }

private:
    // One byte through the state machine: how many code points it wrote (0 or 1) to `out`,
    // and whether it was used up. Not used up when it broke the pending sequence (written
    // as U+FFFD): then it is read again as a start of its own. Returned rather than
    // updated through a reference so that the output pointer stays in a register.
    struct TStep {
        int Written;
        bool Consumed;
    };
    TStep Step(unsigned char byte, char32_t* out);

    char32_t Partial = 0; // the bits gathered so far
    int Needed = 0;       // continuation bytes still missing
    // The range the next continuation byte must fall in; narrower than 80..BF right after
    // E0, ED, F0 and F4, which rules out overlongs, surrogates and values past U+10FFFF.
    unsigned char Lower = 0x80, Upper = 0xBF;
};

} // namespace korvane
