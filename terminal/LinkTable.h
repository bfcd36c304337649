// The hyperlinks (OSC 8) of one screen. A link gets a number that is never handed out
// again, and the table keeps the most recent ones only: a cell whose link has left the
// table shows no link rather than someone else's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class TLinkTable {
public:
    // A listing with a link per file can name thousands; older ones are forgotten.
    static constexpr std::size_t MaxLinks = 4096;
    // Longer than any URI a browser takes.
    static constexpr std::size_t MaxUriLength = 2048;

    // The link's number (from 1). The same URI and id as the last one continue it, so that
    // a link split by other output stays one link.
    std::uint32_t Add(std::string_view uri, std::string_view id);
    // The URI of a link, empty when it is 0 or no longer kept.
    std::string_view Uri(std::uint32_t link) const;

private:
    struct TLink {
        std::string Uri, Id;
    };
    std::vector<TLink> Ring; // link n at (n - 1) % MaxLinks
    std::uint32_t Next = 1;
};

} // namespace korvane
