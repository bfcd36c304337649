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

void TReceiveIntake::Take(std::string&& bytes, bool endsAtPrompt) {
    if (bytes.empty()) return;
    BytesSinceTrim += bytes.size();
    ReceivedSinceTick = true;
    Chunks.push_back({std::move(bytes), endsAtPrompt});
}

std::string_view TReceiveIntake::NextSlice() {
    if (Chunks.empty()) return {};
    const std::string& bytes = Chunks.front().Bytes;
    const size_t take = std::min(ParseSliceBytes, bytes.size() - At);
    const std::string_view slice = std::string_view(bytes).substr(At, take);
    At += take;
    return slice;
}

bool TReceiveIntake::SliceUsed() {
    if (Chunks.empty() || At < Chunks.front().Bytes.size()) return false;
    const bool prompt = Chunks.front().EndsAtPrompt;
    // Given back whole: the engine counts its bytes until then, and reads the next
    // flood into it.
    Engine.GiveBack(std::move(Chunks.front().Bytes));
    Chunks.pop_front();
    At = 0;
    return prompt;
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
