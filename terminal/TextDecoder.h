// The decoder slot of the terminal pipeline: bytes from the host in, code points out.
// UTF-8 and the single-byte decoders share it so that a connection can swap its encoding.
#pragma once

#include <cstddef>
#include <string_view>

namespace korvane {

class ITextDecoder {
public:
    virtual ~ITextDecoder() = default;

    // Bytes of an unfinished character a decoder may hold between chunks (GB18030 has
    // four-byte characters). When the character turns out invalid, each may come out alone.
    static constexpr std::size_t MaxPendingBytes = 3;

    // What Decode may write for `bytes` input bytes: at most one code point per byte,
    // counting the bytes left pending by the previous chunk.
    static constexpr std::size_t MaxOutput(std::size_t bytes) { return bytes + MaxPendingBytes; }

    // Decodes one chunk into `out` (room for MaxOutput(bytes.size())) and returns how many
    // code points it wrote. A sequence cut at the end of the chunk waits for the next one.
    [[nodiscard]] virtual std::size_t Decode(std::string_view bytes, char32_t* out) = 0;

    // At the end of the connection: writes a pending partial sequence as U+FFFD (at most
    // MaxOutput(0) code points) and returns the count.
    [[nodiscard]] virtual std::size_t Flush(char32_t* out) = 0;

    // Forgets a pending partial sequence.
    virtual void Reset() = 0;

    // Whether the last chunk ended inside a sequence.
    [[nodiscard]] virtual bool Pending() const = 0;

    // Whether decoded U+0080..U+009F stand for C1 controls (a single-byte encoding, where the
    // byte itself was sent) or are plain text that must not be executed (UTF-8).
    [[nodiscard]] virtual bool C1Controls() const = 0;
};

inline constexpr char32_t ReplacementChar = 0xFFFD;

} // namespace korvane
