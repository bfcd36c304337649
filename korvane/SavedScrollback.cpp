/*
 * Saves a pane's ANSI scrollback as zstd data under a size cap, and reads it back filtered down to
 * printable text, line feeds as CR LF and SGR colour sequences. Packing drops older lines until
 * the result fits. Unpacking trusts the frame's declared content size only up to maxText.
 * ScrollbackFileName ties each pane's file to a hash of the saved state's text plus its tab and
 * pane numbers.
 */
#include "korvane/SavedScrollback.h"

#include <cstdio>
#include <functional>
#include <zstd.h>

namespace korvane {
namespace {

// The buffer is sized by ZSTD_compressBound, which is enough for any input, then shrunk to the
// real length; a zstd error gives the empty string.
std::string Packed(std::string_view text) {
    std::string out(ZSTD_compressBound(text.size()), '\0');
    const std::size_t n = ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3);
    if (ZSTD_isError(n)) return {};
    out.resize(n);
    return out;
}

// Only what the exporter writes: CSI, digits, ';' or ':', then 'm'. Returns its length, or
// 0 when the bytes at at are something else.
std::size_t SgrLength(std::string_view text, std::size_t at) {
    if (text.compare(at, 2, "\x1b[") != 0) return 0;
    std::size_t i = at + 2;
    // Scanning stops 256 bytes after at. Example "\x1b[1;31m": i runs from 2 past "1;31" to 6,
    // text[6] is 'm', so the length is 7.
    while (i < text.size() && i - at < 256 &&
           ((text[i] >= '0' && text[i] <= '9') || text[i] == ';' || text[i] == ':'))
        ++i;
    return i < text.size() && text[i] == 'm' ? i + 1 - at : 0;
}

} // namespace

// Each pass cuts at the first line feed at or after the midpoint, so the kept text starts on a
// whole row. Example: 1000 bytes with line feeds at 400 and 600 keep bytes 601 onward.
std::string PackScrollback(std::string_view ansi, std::size_t maxPacked) {
    for (;;) {
        std::string packed = Packed(ansi);
        // The loop ends because the text shrinks every pass; once it is empty, its packing is
        // returned whatever its size.
        if (packed.size() <= maxPacked || ansi.empty()) return packed;
        // Rows end in the default style, so a cut after a line feed keeps every colour.
        const std::size_t cut = ansi.find('\n', ansi.size() / 2);
        ansi = cut == std::string_view::npos ? std::string_view{} : ansi.substr(cut + 1);
    }
}

std::string UnpackScrollback(std::string_view packed, std::size_t maxText) {
    // Frames without a declared size, broken frames, and frames declaring more than maxText are
    // refused before anything is allocated.
    const unsigned long long size = ZSTD_getFrameContentSize(packed.data(), packed.size());
    if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN || size > maxText)
        return {};
    std::string text(static_cast<std::size_t>(size), '\0');
    const std::size_t n = ZSTD_decompress(text.data(), text.size(), packed.data(), packed.size());
    if (ZSTD_isError(n) || n != text.size()) return {};
    std::string out;
    // The extra room covers the CR put before each line feed.
    out.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\r\n";
            ++i;
        } else if (const std::size_t sgr = SgrLength(text, i)) {
            out.append(text, i, sgr);
            i += sgr;
        } else if (c < 0x20 || c == 0x7f) {
            ++i;
        } else if (c == 0xc2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) < 0xa0) {
            i += 2; // a C1 control in UTF-8
        } else {
            out += static_cast<char>(c);
            ++i;
        }
    }
    return out;
}

std::string ScrollbackFileName(std::string_view stateText, int tab, int pane) {
    char name[64];
    std::snprintf(name, sizeof name, "scrollback-%016zx-%d-%d.zst",
                  std::hash<std::string_view>{}(stateText), tab, pane);
    return name;
}

} // namespace korvane
