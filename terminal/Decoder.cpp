/*
 * Swaps the decoder behind the terminal's text bytes, chosen by encoding kind or by stored name,
 * and keeps Current and Legacy in step; a name that no offered converter matches falls back to
 * UTF-8.
 */
#include "terminal/Decoder.h"

#include "terminal/Encodings.h"
#include "terminal/Latin1Decoder.h"
#include "terminal/Utf8Decoder.h"

namespace korvane {

TDecoder::TDecoder() : Text(std::make_unique<TUtf8Decoder>()) {}

TDecoder::~TDecoder() = default;

void TDecoder::SetEncoding(TTextEncoding encoding) {
    // Legacy names no converter by itself, so it is opened by the ISO-8859-1 name.
    if (encoding == TTextEncoding::Legacy) return SetEncoding(std::string_view("ISO-8859-1"));
    if (encoding == TTextEncoding::Latin1)
        Text = std::make_unique<TLatin1Decoder>();
    else
        Text = std::make_unique<TUtf8Decoder>();
    Current = encoding;
    Legacy.clear();
}

void TDecoder::SetEncoding(std::string_view name) {
    auto legacy = MakeLegacyDecoder(name);
    if (!legacy) return SetEncoding(TTextEncoding::Utf8);
    Text = std::move(legacy);
    Current = TTextEncoding::Legacy;
    Legacy = name;
}

} // namespace korvane
