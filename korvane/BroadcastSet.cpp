/*
 * Keeps the broadcast set as a sorted, duplicate-free list of panel indices with an active flag.
 * Any change that leaves fewer than two members ends the broadcast.
 */
#include "korvane/BroadcastSet.h"

#include <algorithm>

namespace korvane {

// Negative indices are dropped and duplicates are merged before counting, so {3, 3, -1} leaves one
// member, stops the broadcast and returns false.
bool TBroadcastSet::Start(std::vector<int> members) {
    members.erase(std::remove_if(members.begin(), members.end(), [](int m) { return m < 0; }),
                  members.end());
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    if (members.size() < 2) {
        Stop();
        return false;
    }
    Set = std::move(members);
    Active = true;
    return true;
}

void TBroadcastSet::Stop() {
    Active = false;
    Set.clear();
}

void TBroadcastSet::Leave(int member) {
    Set.erase(std::remove(Set.begin(), Set.end(), member), Set.end());
    if (Set.size() < 2) Stop();
}

bool TBroadcastSet::Contains(int member) const {
    // A stopped set answers false for every index.
    return Active && std::find(Set.begin(), Set.end(), member) != Set.end();
}

// The others come in ascending index order, because Set is sorted.
std::vector<int> TBroadcastSet::OthersFor(int from) const {
    if (!Contains(from)) return {};
    std::vector<int> others;
    for (int m : Set)
        if (m != from) others.push_back(m);
    return others;
}

} // namespace korvane
