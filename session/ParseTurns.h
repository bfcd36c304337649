// Received bytes of every session of one owner thread are parsed a slice per turn of the
// owner's loop, the sessions taking turns, with one turn queued at a time: whatever else
// the owner has queued (a key, an idle tab's echo) waits for one slice, not for one slice
// per flooding tab.
#pragma once

#include "engine/Dispatcher.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace korvane {

class TParseTurns {
public:
    // The turns of the calling thread, which is the owner's.
    static TParseTurns& OfThisThread();

    // key has more to parse; step parses one slice and says whether more is left. The turn
    // is queued through dispatcher when none is.
    void Want(const void* key, TDispatcher dispatcher, std::function<bool()> step);
    // key is going: it takes no more turns.
    void Forget(const void* key);

private:
    struct TWaiting {
        const void* Key;
        TDispatcher Dispatcher;
        std::function<bool()> Step;
    };
    void Post();
    void Turn(std::uint64_t ticket);

    std::deque<TWaiting> Waiting;
    const void* Current = nullptr;  // whose step runs now
    bool CurrentGone = false;       // it was forgotten meanwhile
    bool CurrentWants = false;      // it asked for another turn meanwhile
    const void* PostedBy = nullptr; // whose dispatcher holds the queued turn
    std::uint64_t Ticket = 0;       // of the queued turn; older ones do nothing
    std::shared_ptr<TParseTurns*> Self = std::make_shared<TParseTurns*>(this);
};

} // namespace korvane
