// When the view paints what the host sent: at once after a quiet spell, so that an echo
// shows without waiting for a frame; at most once a frame while output keeps coming, so
// that a flood costs few paints. Only paints that showed new content start a frame: a
// paint for a key press, the cursor or a selection does not hold back the echo after it.
// While the host draws a frame of synchronized output the view holds what it shows, until
// the frame ends or MaxHoldMs have passed since it began, so a stuck host cannot freeze it.
#pragma once

#include <algorithm>
#include <cstdint>

namespace korvane {

class TPaintPacer {
public:
    static constexpr std::int64_t MaxHoldMs = 150;

    explicit TPaintPacer(std::int64_t frameMs) : FrameMs(frameMs) {}

    // New content arrived at now (ms): 0 to paint at once, else how long to wait.
    std::int64_t DelayFor(std::int64_t now) const {
        std::int64_t delay = 0;
        if (Painted) {
            const std::int64_t since = now - LastContentPaint;
            delay = since >= FrameMs ? 0 : FrameMs - since;
        }
        return Held(now) ? std::max(delay, HoldStart + MaxHoldMs - now) : delay;
    }

    // Whether the host is in a frame of synchronized output (mode 2026) at now; a frame
    // begins when this first says so.
    void SetHostFrame(bool on, std::int64_t now) {
        if (on && !InFrame) HoldStart = now;
        InFrame = on;
    }
    // No paint of the host's output now: its frame goes on and has not run out.
    bool Held(std::int64_t now) const { return InFrame && now - HoldStart < MaxHoldMs; }

    // A paint at now showed new content.
    void ContentPainted(std::int64_t now) {
        LastContentPaint = now;
        Painted = true;
    }

private:
    std::int64_t FrameMs;
    std::int64_t LastContentPaint = 0;
    bool Painted = false;
    bool InFrame = false;
    std::int64_t HoldStart = 0;
};

} // namespace korvane
