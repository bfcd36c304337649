// Received bytes between the engine and the terminal: taken from the engine at once,
// handed on a slice at a time, and the memory a flood used given back to the system
// once it is over.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace korvane {

class TTerminalEngine;

class TReceiveIntake {
public:
    // After a quiet tick that followed at least this much output, the memory freed by the
    // flood goes back to the system: the allocator keeps it otherwise.
    static constexpr size_t TrimAfterBytes = 4 * 1024 * 1024;
    // Received bytes come at once but are parsed this many at a time, the tabs of one
    // owner taking turns (TParseTurns): a key typed in any tab waits for one slice.
    static constexpr size_t ParseSliceBytes = 32 * 1024;

    explicit TReceiveIntake(TTerminalEngine& engine);
    ~TReceiveIntake(); // returns a flood's memory that no quiet tick returned yet
    TReceiveIntake(const TReceiveIntake&) = delete;
    TReceiveIntake& operator=(const TReceiveIntake&) = delete;

    // Bytes kept and not yet handed on.
    bool Parsing() const { return !Chunks.empty(); }
    // Keeps bytes the engine delivered until they are handed on, after those kept before;
    // endsAtPrompt: the prompt is marked once they are parsed.
    void Take(std::string&& bytes, bool endsAtPrompt);
    // The next slice of the kept bytes; valid until SliceUsed().
    std::string_view NextSlice();
    // The slice is in the terminal. True when it ended a delivery that ended at the
    // prompt. A delivery's buffer goes back to the engine once all of it is used.
    bool SliceUsed();
    // A tick: true when nothing came since the last one; a quiet one after a flood
    // gives the flood's memory back.
    bool Tick();

private:
    struct TChunk {
        std::string Bytes;
        bool EndsAtPrompt = false;
    };
    TTerminalEngine& Engine;
    std::deque<TChunk> Chunks; // the first from At on not yet handed on
    size_t At = 0;
    size_t BytesSinceTrim = 0;
    bool ReceivedSinceTick = false;
};

} // namespace korvane
