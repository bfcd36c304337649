#include "session/ReceiveIntake.h"

#include "engine/TerminalEngine.h"

#include <algorithm>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace korvane {
namespace {

// From this size on, a buffer is mapped on its own (see KeepLargeBuffersMapped).
constexpr size_t LargeBufferBytes = 256 * 1024;

// Freed memory of every thread's heap back to the system; a flood's buffers were
// allocated on the engine's worker threads, whose heaps glibc does not shrink on its own.
void ReturnFreedMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

// Received bytes travel in buffers of up to a megabyte, allocated on each session's
// worker thread. glibc raises its mmap threshold after the first such buffer is freed,
// and from then on serves them from the worker's heap, whose top it never gives back
// (malloc_trim trims only the main heap's top). A fixed threshold keeps them mapped:
// freed, they go back to the system at once.
void KeepLargeBuffersMapped() {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] { ::mallopt(M_MMAP_THRESHOLD, int(LargeBufferBytes)); });
#endif
}

} // namespace

TReceiveIntake::TReceiveIntake(TTerminalEngine& engine) : Engine(engine) {
    KeepLargeBuffersMapped();
}

TReceiveIntake::~TReceiveIntake() {
    if (BytesSinceTrim >= TrimAfterBytes) ReturnFreedMemory();
}

bool TReceiveIntake::Take(std::string&& bytes) {
    if (Parsing() || bytes.empty()) return false;
    BytesSinceTrim += bytes.size();
    ReceivedSinceTick = true;
    Unparsed.swap(bytes);
    UnparsedAt = 0;
    return true;
}

std::string_view TReceiveIntake::NextSlice() {
    const size_t take = std::min(ParseSliceBytes, Unparsed.size() - UnparsedAt);
    const std::string_view slice = std::string_view(Unparsed).substr(UnparsedAt, take);
    UnparsedAt += take;
    return slice;
}

bool TReceiveIntake::SliceUsed() {
    if (Parsing()) return false;
    // A flood's buffer goes back to the engine, which reads the next flood into it.
    if (Unparsed.capacity() >= LargeBufferBytes) Engine.GiveBack(std::move(Unparsed));
    std::string().swap(Unparsed);
    UnparsedAt = 0;
    return true;
}

bool TReceiveIntake::MoreLeft() const {
    return Parsing() || Engine.Waiting() > 0;
}

bool TReceiveIntake::Tick() {
    const bool quiet = !ReceivedSinceTick;
    if (quiet && BytesSinceTrim >= TrimAfterBytes) {
        Engine.DropSpare();
        ReturnFreedMemory();
        BytesSinceTrim = 0;
    }
    ReceivedSinceTick = false;
    return quiet;
}

} // namespace korvane
