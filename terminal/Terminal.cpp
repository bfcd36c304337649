#include "terminal/Terminal.h"

namespace korvane {

TTerminal::TTerminal() {
    Dispatch.SetText(&Decoder.TextDecoder(), Decoder.Encoding() == TTextEncoding::Utf8);
    Dispatch.SetClusters(&Pool);
    Pool.MarkUsed = [this](TGraphemePool& pool) { Buffer.MarkClusters(pool); };
}

TTerminal::~TTerminal() = default;

void TTerminal::Write(std::string_view bytes, std::string* transcript) {
    // The dispatcher holds the caller's string only for this call.
    struct TRelease {
        TVT100Dispatch& Held;
        ~TRelease() { Held.SetTranscript(nullptr); }
    } release{Dispatch};
    Dispatch.SetTranscript(transcript);
    Decoder.Decode(bytes, Tokenizer);
}

void TTerminal::SetEncoding(TTextEncoding encoding) {
    Dispatch.FinishText();
    Decoder.SetEncoding(encoding);
    Dispatch.SetText(&Decoder.TextDecoder(), encoding == TTextEncoding::Utf8);
}

void TTerminal::SetEncoding(std::string_view name) {
    Dispatch.FinishText();
    Decoder.SetEncoding(name);
    Dispatch.SetText(&Decoder.TextDecoder(), Decoder.Encoding() == TTextEncoding::Utf8);
}

void TTerminal::Reset() {
    Decoder.Reset();
    Tokenizer.Reset();
    Dispatch.ResetModes();
}

} // namespace korvane
