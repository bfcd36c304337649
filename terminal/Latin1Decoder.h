// The single-byte decoder: every byte is the code point of the same value (ISO 8859-1),
// which is also what the 8-bit VT100 dialect stores in its cells.
#pragma once

#include "terminal/TextDecoder.h"

namespace korvane {

class TLatin1Decoder final : public ITextDecoder {
public:
    [[nodiscard]] std::size_t Decode(std::string_view bytes, char32_t* out) override;
    [[nodiscard]] std::size_t Flush(char32_t*) override { return 0; }
    void Reset() override {}
    [[nodiscard]] bool Pending() const override { return false; }
    [[nodiscard]] bool C1Controls() const override { return true; }
};

} // namespace korvane
