// The whole program behind the thin main of apps/pellinor.cpp.
#pragma once

namespace korvane {

class TForm1;

int RunPellinor(int argc, char** argv);

// SIGTERM and SIGHUP (kill, the desktop session's end) close the window as its close
// would, without questions, and end the program. Call once.
void CloseOnTerminationSignal(TForm1& form);

} // namespace korvane
