// Bytes to code points of the same value, sixteen at a time where the processor allows.
// Shared by the decoders' fast paths.
#pragma once

#include "terminal/Simd.h"

#include <cstddef>

namespace korvane {

#if KORVANE_SIMD
// Widens exactly 16 bytes into 16 code points.
inline void Widen16(const unsigned char* in, char32_t* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i low = _mm_unpacklo_epi8(bytes, zero);
    const __m128i high = _mm_unpackhi_epi8(bytes, zero);
    auto* to = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(to + 0, _mm_unpacklo_epi16(low, zero));
    _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(low, zero));
    _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(high, zero));
    _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(high, zero));
}
#endif

inline void WidenBytes(const unsigned char* in, std::size_t count, char32_t* out) {
    std::size_t i = 0;
#if KORVANE_SIMD
    for (; i + 16 <= count; i += 16)
        Widen16(in + i, out + i);
#endif
    for (; i < count; ++i)
        out[i] = in[i];
}

} // namespace korvane
