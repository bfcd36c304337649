// The allocator's policy for a process that takes floods of received bytes: large buffers
// mapped on their own, and freed memory handed back once a flood is over.
#pragma once

#include <cstddef>

namespace korvane {

// From fromBytes on, a buffer is mapped on its own, and so goes back to the system when
// freed; set once for the process, the first call's size holding.
void KeepLargeBuffersMapped(std::size_t fromBytes);
// Freed memory of every thread's heap back to the system.
void ReturnFreedMemory();

} // namespace korvane
