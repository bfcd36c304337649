// The whole program behind the thin main of apps/pellinor.cpp.
#pragma once

namespace korvane {

int RunPellinor(int argc, char** argv);

} // namespace korvane
