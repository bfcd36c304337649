#include "terminal/LegacyDecoder.h"

#include <stdexcept>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/utf16.h>
#include <vector>

namespace korvane {
namespace {

// ICU's own substitute is U+001A for single-byte tables, which this dialect would print
// as a control: every unmappable or invalid sequence becomes U+FFFD instead.
void Substitute(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                UConverterCallbackReason reason, UErrorCode* error) {
    if (reason > UCNV_IRREGULAR) return; // reset, close, clone: nothing to write
    *error = U_ZERO_ERROR;
    const UChar replacement = 0xFFFD;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, error);
}

} // namespace

TLegacyDecoder::TLegacyDecoder(const std::string& name) {
    UErrorCode error = U_ZERO_ERROR;
    Converter = ucnv_open(name.c_str(), &error);
    if (U_FAILURE(error) || !Converter) throw std::invalid_argument("unknown encoding " + name);
    ucnv_setToUCallBack(Converter, Substitute, nullptr, nullptr, nullptr, &error);
}

TLegacyDecoder::~TLegacyDecoder() {
    ucnv_close(Converter);
}

std::size_t TLegacyDecoder::Decode(std::string_view bytes, char32_t* out) {
    return Convert(bytes, false, out);
}

std::size_t TLegacyDecoder::Flush(char32_t* out) {
    return Convert({}, true, out);
}

std::size_t TLegacyDecoder::Convert(std::string_view bytes, bool flush, char32_t* out) {
    // Two UTF-16 units at most per code point, and MaxOutput bounds the code points.
    std::vector<UChar> units(2 * MaxOutput(bytes.size()));
    UChar* target = units.data();
    const char* source = bytes.data();
    UErrorCode error = U_ZERO_ERROR;
    ucnv_toUnicode(Converter, &target, units.data() + units.size(), &source,
                   bytes.data() + bytes.size(), nullptr, flush, &error);
    if (U_FAILURE(error)) { // cannot happen with room for every unit; start clean if it does
        ucnv_resetToUnicode(Converter);
        out[0] = ReplacementChar;
        return 1;
    }
    const auto length = static_cast<int32_t>(target - units.data());
    const std::size_t room = flush ? MaxOutput(0) : MaxOutput(bytes.size());
    std::size_t count = 0;
    for (int32_t i = 0; i < length && count < room;) {
        char32_t c;
        U16_NEXT(units.data(), i, length, c);
        // A C1 control is never the result of decoding text.
        out[count++] = c >= 0x80 && c <= 0x9F ? ReplacementChar : c;
    }
    return count;
}

void TLegacyDecoder::Reset() {
    ucnv_resetToUnicode(Converter);
}

bool TLegacyDecoder::Pending() const {
    UErrorCode error = U_ZERO_ERROR;
    return ucnv_toUCountPending(Converter, &error) > 0;
}

} // namespace korvane
