#include "platform/MemoryPolicy.h"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace korvane {

// glibc raises its mmap threshold after the first large buffer is freed, and from then on
// serves such buffers from the allocating thread's heap, whose top it never gives back
// (malloc_trim trims only the main heap's top). A fixed threshold keeps them mapped.
void KeepLargeBuffersMapped(std::size_t fromBytes) {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [fromBytes] { ::mallopt(M_MMAP_THRESHOLD, int(fromBytes)); });
#else
    (void)fromBytes;
#endif
}

void ReturnFreedMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

} // namespace korvane
