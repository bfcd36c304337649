#include "terminal/Terminal.h"

namespace korvane {

TTerminal::TTerminal() = default;

TTerminal::~TTerminal() = default;

void TTerminal::Write(std::string_view bytes, std::string* transcript) {
    // The dispatcher holds the caller's string only for this call.
    struct TRelease {
        std::string*& Held;
        ~TRelease() { Held = nullptr; }
    } release{Dispatch.Transcript};
    Dispatch.Transcript = transcript;
    Decoder.Decode(bytes, Tokenizer);
}

void TTerminal::Reset() {
    Decoder.Reset();
    Tokenizer.Reset();
    Dispatch.ResetModes();
}

} // namespace korvane
