/*
 * Decodes Latin-1 by widening every byte to the code point of the same value.
 */
#include "terminal/Latin1Decoder.h"

#include "terminal/WidenBytes.h"

namespace korvane {

std::size_t TLatin1Decoder::Decode(std::string_view bytes, char32_t* out) {
    WidenBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
    // One code point per byte, so the input's size is the count written.
    return bytes.size();
}

} // namespace korvane
