// When the view paints what the host sent: at once after a quiet spell, so that an echo
// shows without waiting for a frame; at most once a frame while output keeps coming, so
// that a flood costs few paints. Only paints that showed new content start a frame: a
// paint for a key press, the cursor or a selection does not hold back the echo after it.
#pragma once

#include <cstdint>

namespace korvane {

class TPaintPacer {
public:
    explicit TPaintPacer(std::int64_t frameMs) : FrameMs(frameMs) {}

    // New content arrived at now (ms): 0 to paint at once, else how long to wait.
    std::int64_t DelayFor(std::int64_t now) const {
        if (!Painted) return 0;
        const std::int64_t since = now - LastContentPaint;
        return since >= FrameMs ? 0 : FrameMs - since;
    }

    // A paint at now showed new content.
    void ContentPainted(std::int64_t now) {
        LastContentPaint = now;
        Painted = true;
    }

private:
    std::int64_t FrameMs;
    std::int64_t LastContentPaint = 0;
    bool Painted = false;
};

} // namespace korvane
