#include "terminal/ScrollBackBuffer.h"

#include <algorithm>

TScrollBackBuffer::TScrollBackBuffer(int maxLines) : MaxLines(maxLines) {}

std::unique_ptr<TScreenLine> TScrollBackBuffer::Add(std::unique_ptr<TScreenLine> line) {
    if (MaxLines <= 0) return line; // nothing is kept
    if (Ring.size() < static_cast<std::size_t>(MaxLines)) {
        Linearize();
        Ring.push_back(std::move(line));
        return nullptr;
    }
    // Full: the newest takes the oldest's slot, and the next slot becomes the oldest.
    std::swap(Ring[Oldest], line);
    Oldest = (Oldest + 1) % Ring.size();
    return line;
}

std::size_t TScrollBackBuffer::Slot(int age) const {
    return (Oldest + Ring.size() - static_cast<std::size_t>(age)) % Ring.size();
}

TScreenLine& TScrollBackBuffer::GetLine(int age) {
    return *Ring[Slot(age)];
}

const TScreenLine& TScrollBackBuffer::GetLine(int age) const {
    return *Ring[Slot(age)];
}

void TScrollBackBuffer::SetWidth(int n) {
    for (auto& line : Ring)
        line->SetWidth(n);
}

void TScrollBackBuffer::SetMaxLines(int n) {
    MaxLines = n;
    Linearize();
    const std::size_t keep = static_cast<std::size_t>(std::max(n, 0));
    if (Ring.size() > keep) {
        Ring.erase(Ring.begin(), Ring.begin() + static_cast<std::ptrdiff_t>(Ring.size() - keep));
    }
}

void TScrollBackBuffer::Linearize() {
    if (Oldest == 0) return;
    std::rotate(Ring.begin(), Ring.begin() + static_cast<std::ptrdiff_t>(Oldest), Ring.end());
    Oldest = 0;
}
