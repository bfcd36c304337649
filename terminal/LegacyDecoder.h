// A legacy encoding (KOI8-R, GBK, Shift_JIS, ...) through ICU's converters. The tokenizer
// takes controls and sequences out first, so the converter only sees printable runs; a
// character it cannot map shows as U+FFFD, and no byte decodes to a C1 control.
#pragma once

#include "terminal/TextDecoder.h"

#include <string>

struct UConverter;

namespace korvane {

class TLegacyDecoder final : public ITextDecoder {
public:
    // Throws std::invalid_argument when ICU has no converter of that name.
    explicit TLegacyDecoder(const std::string& name);
    ~TLegacyDecoder() override;
    TLegacyDecoder(const TLegacyDecoder&) = delete;
    TLegacyDecoder& operator=(const TLegacyDecoder&) = delete;

    [[nodiscard]] std::size_t Decode(std::string_view bytes, char32_t* out) override;
    [[nodiscard]] std::size_t Flush(char32_t* out) override;
    void Reset() override;
    [[nodiscard]] bool Pending() const override;
    [[nodiscard]] bool C1Controls() const override { return false; }

private:
    std::size_t Convert(std::string_view bytes, bool flush, char32_t* out);

    UConverter* Converter = nullptr;
};

} // namespace korvane
