/*
 * Lists, checks and opens ICU converters for the connection encodings, and converts whole strings
 * between them and UTF-8 by way of UTF-16. AvailableEncodings probes each candidate once and keeps
 * the list; MakeLegacyDecoder takes only names on it, while the two converting functions open any
 * name ICU knows. Names are matched with ICU's fuzzy comparison, which ignores case and
 * punctuation.
 */
#include "terminal/Encodings.h"

#include "terminal/LegacyDecoder.h"

#include <memory>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

namespace korvane {
namespace {

// Offered in this order, each only when ICU has its converter.
constexpr std::string_view Candidates[] = {
    "ISO-8859-1",   "ISO-8859-2",   "ISO-8859-5", "ISO-8859-7", "ISO-8859-15", "windows-1250",
    "windows-1251", "windows-1252", "KOI8-R",     "KOI8-U",     "GBK",         "GB18030",
    "Big5",         "Shift_JIS",    "EUC-JP",     "EUC-KR",
};
// The names IsEastAsianEncoding matches; each is also among the candidates.
constexpr std::string_view EastAsian[] = {"GBK",       "GB18030", "Big5",
                                          "Shift_JIS", "EUC-JP",  "EUC-KR"};

struct TCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using TConverter = std::unique_ptr<UConverter, TCloser>;

// Null when ICU cannot open the name, so callers test the result as a bool; the deleter closes it
// on every return path.
TConverter Open(std::string_view name) {
    UErrorCode error = U_ZERO_ERROR;
    // The copy gives ICU the NUL-terminated name that a string_view does not promise.
    TConverter c(ucnv_open(std::string(name).c_str(), &error));
    if (U_FAILURE(error)) c.reset();
    return c;
}

bool SameName(std::string_view a, std::string_view b) {
    return ucnv_compareNames(std::string(a).c_str(), std::string(b).c_str()) == 0;
}

std::u16string ToUtf16(std::string_view utf8) {
    // A UTF-8 byte never yields more than one UTF-16 unit, so the size of the input plus a
    // terminator is enough.
    std::u16string units(utf8.size() + 1, u'\0');
    int32_t length = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strFromUTF8WithSub(units.data(), static_cast<int32_t>(units.size()), &length, utf8.data(),
                         static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &error);
    // Bad sequences became U+FFFD; a failure leaves the result empty.
    units.resize(U_SUCCESS(error) ? static_cast<std::size_t>(length) : 0);
    return units;
}

} // namespace

const std::vector<std::string>& AvailableEncodings() {
    // Built once on first call; UTF-8 is always first and needs no converter.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list{std::string(Utf8EncodingName)};
        for (std::string_view name : Candidates)
            if (Open(name)) list.emplace_back(name);
        return list;
    }();
    return names;
}

bool IsUtf8Encoding(std::string_view name) {
    // Empty counts as UTF-8.
    return name.empty() || SameName(name, Utf8EncodingName);
}

bool IsKnownEncoding(std::string_view name) {
    return IsUtf8Encoding(name) || Open(name) != nullptr;
}

bool IsEastAsianEncoding(std::string_view name) {
    for (std::string_view e : EastAsian)
        if (SameName(name, e)) return true;
    return false;
}

// The decoder gets the offered spelling, so "koi8r" yields a decoder named "KOI8-R".
std::unique_ptr<ITextDecoder> MakeLegacyDecoder(std::string_view name) {
    // Only the offered ones: their characters are at most four bytes, which the decoder's
    // output bound counts on.
    for (const std::string& offered : AvailableEncodings())
        if (!IsUtf8Encoding(offered) && SameName(name, offered))
            return std::make_unique<TLegacyDecoder>(offered);
    return nullptr;
}

std::string EncodeFromUtf8(std::string_view utf8, std::string_view name) {
    if (IsUtf8Encoding(name)) return std::string(utf8);
    TConverter c = Open(name);
    if (!c) return std::string(utf8);
    UErrorCode error = U_ZERO_ERROR;
    // Characters the encoding cannot hold become '?' instead of failing the conversion.
    ucnv_setSubstChars(c.get(), "?", 1, &error);
    const std::u16string units = ToUtf16(utf8);
    // Four bytes per unit covers every encoding offered.
    std::string out(4 * units.size() + 4, '\0');
    // Cleared again, because ICU calls do nothing when handed an error that is already set.
    error = U_ZERO_ERROR;
    const int32_t length =
        ucnv_fromUChars(c.get(), out.data(), static_cast<int32_t>(out.size()), units.data(),
                        static_cast<int32_t>(units.size()), &error);
    out.resize(U_SUCCESS(error) ? static_cast<std::size_t>(length) : 0);
    return out;
}

std::optional<std::string> DecodeToUtf8(std::string_view bytes, std::string_view name) {
    // UTF-8 goes through ICU's converter too, so malformed UTF-8 is rejected like any other bad
    // byte.
    TConverter c = Open(IsUtf8Encoding(name) ? Utf8EncodingName : name);
    if (!c) return std::nullopt;
    UErrorCode error = U_ZERO_ERROR;
    // The stop callback turns an undecodable byte into an error instead of a substitute.
    ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    std::u16string units(bytes.size() + 1, u'\0');
    error = U_ZERO_ERROR;
    const int32_t length = ucnv_toUChars(c.get(), units.data(), static_cast<int32_t>(units.size()),
                                         bytes.data(), static_cast<int32_t>(bytes.size()), &error);
    if (U_FAILURE(error)) return std::nullopt;
    units.resize(static_cast<std::size_t>(length));
    for (char16_t u : units)
        if (u >= 0x80 && u <= 0x9F) return std::nullopt; // a C1 control is not a character
    // Three bytes per unit is enough: a surrogate pair is two units and becomes four bytes.
    std::string out(3 * units.size(), '\0');
    int32_t written = 0;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &written, units.data(), length,
                &error);
    if (U_FAILURE(error)) return std::nullopt;
    out.resize(static_cast<std::size_t>(written));
    return out;
}

} // namespace korvane
