// Received bytes between the engine and the terminal: taken from the engine at once,
// handed on a slice at a time, and the memory a flood used given back to the system
// once it is over.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane {

class TTerminalEngine;

class TReceiveIntake {
public:
    // After a quiet tick that followed at least this much output, the memory freed by the
    // flood goes back to the system: the allocator keeps it otherwise.
    static constexpr size_t TrimAfterBytes = 4 * 1024 * 1024;
    // Received bytes are taken at once but parsed this many at a time, the tabs of one
    // owner taking turns (TParseTurns): a key typed in any tab waits for one slice.
    static constexpr size_t ParseSliceBytes = 32 * 1024;

    explicit TReceiveIntake(TTerminalEngine& engine);
    ~TReceiveIntake(); // returns a flood's memory that no quiet tick returned yet
    TReceiveIntake(const TReceiveIntake&) = delete;
    TReceiveIntake& operator=(const TReceiveIntake&) = delete;

    // Bytes taken and not yet handed on.
    bool Parsing() const { return UnparsedAt < Unparsed.size(); }
    // Keeps bytes the engine delivered until they are handed on; false (nothing kept)
    // while earlier ones are still being handed on or for none.
    bool Take(std::string&& bytes);
    // The next slice of the kept bytes; valid until SliceUsed().
    std::string_view NextSlice();
    // The slice is in the terminal; true when it was the last of the kept bytes, whose
    // buffer then goes back to the engine.
    bool SliceUsed();
    // More is left to hand on, here or in the engine.
    bool MoreLeft() const;
    // A tick: true when nothing came since the last one; a quiet one after a flood
    // gives the flood's memory back.
    bool Tick();

private:
    TTerminalEngine& Engine;
    std::string Unparsed; // taken from the engine, from UnparsedAt on not yet handed on
    size_t UnparsedAt = 0;
    size_t BytesSinceTrim = 0;
    bool ReceivedSinceTick = false;
};

} // namespace korvane
