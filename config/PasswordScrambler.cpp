/*
 * Turns a password into Base64 text and back with a fixed-key byte transform. Scramble xors each
 * byte with a generator draw and adds a mix of its neighbour, once forward and once backward, then
 * pairs each byte with a noise byte. Unscramble draws the same sequence again from the seed, then
 * undoes the backward pass before the forward one.
 */
#include "config/PasswordScrambler.h"

#include "config/StringFormatMIME64.h"

#include <vector>

namespace korvane {
namespace {

class TGenerator {
public:
    std::uint8_t Draw() {
        // A linear congruential step; each draw is the low 8 bits of the new state.
        State = State * GeneratorMultiplier + GeneratorIncrement; // modulo 2^32 by unsigned wrap
        return static_cast<std::uint8_t>(State & 0xFF);
    }

private:
    std::uint32_t State = ScrambleSeed;
};

std::uint8_t Mix(std::uint8_t neighbour, std::uint8_t count) {
    // The product wraps modulo 256, so the add in Scramble and the subtract in Unscramble cancel.
    return static_cast<std::uint8_t>(neighbour * count * RepeatFactor);
}

} // namespace

std::string TCipher::Scramble(std::string_view plain) const {
    const std::size_t n = plain.size();
    if (n == 0) return {};
    TGenerator gen;
    std::vector<std::uint8_t> b(plain.begin(), plain.end());
    std::uint8_t a = 0;
    for (std::size_t i = 0; i < n; ++i) {
        b[i] ^= gen.Draw();
        std::uint8_t k = gen.Draw();
        b[i] = static_cast<std::uint8_t>(b[i] + Mix(a, k));
        // a keeps the previous scrambled byte, but never the last one. A one-byte password
        // therefore gets a zero mix in both passes and is only xored with the first and third
        // draws.
        if (i != n - 1) a = b[i];
    }
    for (std::size_t i = n; i-- > 0;) {
        b[i] ^= gen.Draw();
        std::uint8_t k = gen.Draw();
        b[i] = static_cast<std::uint8_t>(b[i] + Mix(a, k));
        if (i != 0) a = b[i];
    }
    a ^= gen.Draw();
    std::vector<std::uint8_t> o(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        o[2 * i] = b[i];
        if (i != 0) a ^= gen.Draw();
        o[2 * i + 1] = a; // noise, discarded by Unscramble
    }
    return TStringFormat_MIME64().Encode(o.data(), o.size());
}

std::string TCipher::Unscramble(std::string_view scrambled) const {
    std::string o = TStringFormat_MIME64().Decode(scrambled);
    if (o.size() % 2 != 0) return {};
    const std::size_t h = o.size() / 2;
    if (h == 0) return {};
    std::vector<std::uint8_t> b(h);
    for (std::size_t i = 0; i < h; ++i)
        b[i] = static_cast<std::uint8_t>(o[2 * i]);

    TGenerator gen;
    // Each byte used four draws, two per pass, so the first 4h draws cover both passes; the noise
    // draws after them are not needed.
    std::vector<std::uint8_t> r(4 * h);
    for (auto& v : r)
        v = gen.Draw();

    for (std::size_t i = 0; i < h; ++i) {
        std::uint8_t neighbour = i < h - 1 ? b[i + 1] : (h >= 2 ? b[h - 2] : 0);
        b[i] = static_cast<std::uint8_t>(b[i] - Mix(neighbour, r[4 * h - 1 - 2 * i]));
        b[i] ^= r[4 * h - 2 - 2 * i];
    }
    for (std::size_t i = h; i-- > 0;) {
        std::uint8_t neighbour = i > 0 ? b[i - 1] : 0;
        b[i] = static_cast<std::uint8_t>(b[i] - Mix(neighbour, r[2 * i + 1]));
        b[i] ^= r[2 * i];
    }
    return std::string(b.begin(), b.end());
}

} // namespace korvane
