// Packs and unpacks scrollback blocks: zstd at level 1, text about three to one at several
// hundred MB/s. A codec keeps its contexts between calls, since making one costs more than
// packing a small block; one codec serves one thread at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

struct ZSTD_CCtx_s;
struct ZSTD_DCtx_s;

namespace korvane {

class TBlockCodec {
public:
    TBlockCodec();
    ~TBlockCodec();
    TBlockCodec(const TBlockCodec&) = delete;
    TBlockCodec& operator=(const TBlockCodec&) = delete;

    std::vector<unsigned char> Pack(const unsigned char* data, std::size_t size);
    // Fills out with exactly size bytes; false when packed is not such a frame.
    [[nodiscard]] bool Unpack(const std::vector<unsigned char>& packed, unsigned char* out,
                              std::size_t size);

private:
    struct TFree {
        void operator()(ZSTD_CCtx_s* context) const;
        void operator()(ZSTD_DCtx_s* context) const;
    };
    std::unique_ptr<ZSTD_CCtx_s, TFree> Packing;
    std::unique_ptr<ZSTD_DCtx_s, TFree> Unpacking;
};

} // namespace korvane
