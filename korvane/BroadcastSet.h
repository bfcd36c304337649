// Which panels receive what is typed into one of them: the broadcast toggle and its set,
// by panel Index. Input typed into a panel outside the set stays in that panel, so a pane
// that left is typed into alone.
#pragma once

#include <vector>

namespace korvane {

class TBroadcastSet {
public:
    bool On() const { return Active; }
    // Turns broadcasting on for these panels; fewer than two make nothing to broadcast.
    bool Start(std::vector<int> members);
    void Stop();
    // A member leaves (one click on its pane, or its pane closed); with one left, the
    // broadcast ends.
    void Leave(int member);
    bool Contains(int member) const;
    const std::vector<int>& Members() const { return Set; }
    // The other panels that get what is typed into from, in the order they were opened.
    std::vector<int> OthersFor(int from) const;

private:
    bool Active = false;
    std::vector<int> Set; // ascending, no duplicates
};

} // namespace korvane
