#include "session/ReceiveIntake.h"

#include "engine/TerminalEngine.h"
#include "platform/MemoryPolicy.h"

#include <algorithm>

namespace korvane {
namespace {

// Received bytes travel in buffers of up to a megabyte, allocated on each session's worker
// thread: from this size on they are mapped on their own and go back to the system freed.
constexpr size_t LargeBufferBytes = 256 * 1024;

} // namespace

TReceiveIntake::TReceiveIntake(TTerminalEngine& engine) : Engine(engine) {
    KeepLargeBuffersMapped(LargeBufferBytes);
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
