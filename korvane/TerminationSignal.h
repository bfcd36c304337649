// SIGTERM and SIGHUP (session end, `kill`) close the program in an orderly way, so that
// the settings are written as on a normal close.
#pragma once

#include <functional>

namespace korvane {

// Runs onSignal on the UI thread when one of the signals arrives. Call once, after the
// application object exists.
void InstallTerminationHandler(std::function<void()> onSignal);

} // namespace korvane
