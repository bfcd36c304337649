// Commands run in the session's shell without showing: one at a time, until the prompt.
#pragma once

#include "engine/TerminalEngine.h"

#include <functional>
#include <string>

namespace korvane {

class THiddenRuns {
public:
    // Seconds a hidden command may take before it counts as failed.
    static constexpr int WaitSeconds = 4;

    explicit THiddenRuns(TTerminalEngine& engine) : Engine(engine) {}
    // Runs command until expect (the prompt); done gets the result on the owner's thread.
    // False when it cannot start (not connected, another run going); done is not called.
    bool Run(const std::string& command, const std::string& expect,
             std::function<void(const TCommandResult&)> done);
    // A run is going on; typed keys are held back meanwhile.
    bool Busy() const { return Running; }

private:
    TTerminalEngine& Engine;
    bool Running = false;
};

} // namespace korvane
