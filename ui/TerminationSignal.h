// SIGTERM and SIGHUP (session end, `kill`) close a program in an orderly way, so that
// its files are written as on a normal close.
#pragma once

#include <functional>

namespace korvane {

// Runs onSignal on the UI thread when one of the signals arrives. Call once, after the
// application object exists.
void InstallTerminationHandler(std::function<void()> onSignal);

// Ends every open modal dialog as a cancel would, so that nothing waits for an answer
// while the program closes. Work already queued is done first.
void EndModalDialogs();

} // namespace korvane
