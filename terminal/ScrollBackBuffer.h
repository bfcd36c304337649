// The bounded store of lines that scrolled off the top of the screen, newest first.
#pragma once

#include "terminal/ScreenElements.h"

#include <cstddef>
#include <memory>
#include <vector>

class TScrollBackBuffer {
public:
    static constexpr int DefaultMaxLines = 1000;

    explicit TScrollBackBuffer(int maxLines = DefaultMaxLines);

    // Takes the line and makes it the newest. At capacity the oldest line leaves the store
    // and is returned, so that a caller may reuse it instead of allocating; a capacity of 0
    // or below keeps nothing and returns the line itself. Ignoring the result destroys it.
    std::unique_ptr<TScreenLine> Add(std::unique_ptr<TScreenLine> line);

    // age 1 is the newest line, age Count() the oldest.
    TScreenLine& GetLine(int age);
    const TScreenLine& GetLine(int age) const;

    int Count() const { return static_cast<int>(Ring.size()); }
    void SetWidth(int n);
    // Drops the oldest lines beyond n at once.
    void SetMaxLines(int n);

    int MaxLines = DefaultMaxLines;

private:
    // A ring, so that Add costs the same at any capacity: Oldest is the index of the
    // oldest line once the ring is full; before that the lines sit in order from 0.
    std::size_t Slot(int age) const;
    void Linearize();

    std::vector<std::unique_ptr<TScreenLine>> Ring;
    std::size_t Oldest = 0;
};
