#include "terminal/Decoder.h"

#include "terminal/Latin1Decoder.h"
#include "terminal/Utf8Decoder.h"

namespace korvane {

TDecoder::TDecoder() : Text(std::make_unique<TUtf8Decoder>()) {}

TDecoder::~TDecoder() = default;

void TDecoder::SetEncoding(TTextEncoding encoding) {
    if (encoding == TTextEncoding::Latin1)
        Text = std::make_unique<TLatin1Decoder>();
    else
        Text = std::make_unique<TUtf8Decoder>();
    Current = encoding;
}

} // namespace korvane
