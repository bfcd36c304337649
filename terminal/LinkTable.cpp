/*
 * Add fills a ring of MaxLinks slots by link number, and Uri reads a slot only while that number
 * is still among the newest MaxLinks handed out.
 */
#include "terminal/LinkTable.h"

namespace korvane {

std::uint32_t TLinkTable::Add(std::string_view uri, std::string_view id) {
    if (uri.empty() || uri.size() > MaxUriLength) return 0;
    if (Next > 1) {
        const TLink& last = Ring[(Next - 2) % MaxLinks];
        if (last.Uri == uri && last.Id == id && !id.empty()) return Next - 1;
    }
    if (Next == UINT32_MAX) return 0; // numbers are never reused
    const std::size_t slot = (Next - 1) % MaxLinks;
    if (Ring.size() <= slot) Ring.resize(slot + 1);
    Ring[slot] = {std::string(uri), std::string(id)};
    return Next++;
}

std::string_view TLinkTable::Uri(std::uint32_t link) const {
    // For example, once link 4097 has taken slot 0, Next is 4098, so link 1 gives 4097 > MaxLinks
    // and reads as empty.
    if (link == 0 || link >= Next || Next - link > MaxLinks) return {};
    return Ring[(link - 1) % MaxLinks].Uri;
}

} // namespace korvane
