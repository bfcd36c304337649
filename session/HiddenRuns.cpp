#include "session/HiddenRuns.h"

namespace korvane {

bool THiddenRuns::Run(const std::string& command, const std::string& expect,
                      std::function<void(const TCommandResult&)> done) {
    try {
        Engine.RunCommand(command, expect, WaitSeconds,
                          [this, done = std::move(done)](const TCommandResult& result) {
                              Running = false;
                              if (done) done(result);
                          });
    } catch (const TEngineError&) {
        return false; // not connected, or a run is going on: the caller treats it as failed
    }
    Running = true;
    return true;
}

} // namespace korvane
