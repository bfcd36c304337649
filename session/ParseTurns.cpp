/*
 * Keeps one thread-local FIFO of keys, each with a step, and posts a single turn at a time through
 * the front entry's dispatcher. Turn runs one step, requeues the key at the back if it has more or
 * asked again, then posts the next turn. Ticket numbers make turns posted before a Forget do
 * nothing. Self's weak pointer makes a turn that outlives the object do nothing.
 */
#include "session/ParseTurns.h"

#include <algorithm>

namespace korvane {

TParseTurns& TParseTurns::OfThisThread() {
    thread_local TParseTurns turns;
    return turns;
}

void TParseTurns::Want(const void* key, TDispatcher dispatcher, std::function<bool()> step) {
    if (key == Current) {
        CurrentWants = true; // its place in line is kept while it runs
        return;
    }
    // A key that is already queued keeps its place and its first step; the new dispatcher and step
    // are dropped.
    const bool queued = std::any_of(Waiting.begin(), Waiting.end(),
                                    [key](const TWaiting& w) { return w.Key == key; });
    if (!queued) Waiting.push_back({key, std::move(dispatcher), std::move(step)});
    Post();
}

void TParseTurns::Forget(const void* key) {
    if (key == Current) CurrentGone = true;
    std::erase_if(Waiting, [key](const TWaiting& w) { return w.Key == key; });
    if (PostedBy == key) {
        // Its dispatcher may drop the queued turn with it: queue one elsewhere.
        PostedBy = nullptr;
        ++Ticket;
        Post();
    }
}

void TParseTurns::Post() {
    if (PostedBy || Waiting.empty()) return;
    PostedBy = Waiting.front().Key;
    const std::uint64_t ticket = ++Ticket;
    Waiting.front().Dispatcher([self = std::weak_ptr<TParseTurns*>(Self), ticket] {
        if (const auto turns = self.lock()) (*turns)->Turn(ticket);
    });
}

void TParseTurns::Turn(std::uint64_t ticket) {
    // Example: turn 5 is queued and Forget moves Ticket to 6, then posts turn 7. When turn 5
    // arrives it stops here.
    if (ticket != Ticket) return;
    PostedBy = nullptr;
    if (Waiting.empty()) return;
    TWaiting next = std::move(Waiting.front());
    Waiting.pop_front();
    Current = next.Key;
    CurrentGone = CurrentWants = false;
    bool more = false;
    try {
        more = next.Step();
    } catch (...) {
        Current = nullptr;
        Post();
        throw;
    }
    Current = nullptr;
    // A key forgotten during its own step is dropped even if its step returned true.
    if (!CurrentGone && (more || CurrentWants)) Waiting.push_back(std::move(next));
    Post();
}

} // namespace korvane
