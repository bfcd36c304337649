#include "terminal/Terminal.h"

namespace korvane {

TTerminal::TTerminal() {
    Dispatch.Text = &Decoder.TextDecoder();
    Dispatch.Utf8 = Decoder.Encoding() == TTextEncoding::Utf8;
    Dispatch.Clusters = &Pool;
    Pool.MarkUsed = [this](TGraphemePool& pool) { Buffer.MarkClusters(pool); };
}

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

void TTerminal::SetEncoding(TTextEncoding encoding) {
    Dispatch.FinishText();
    Decoder.SetEncoding(encoding);
    Dispatch.Text = &Decoder.TextDecoder();
    Dispatch.Utf8 = encoding == TTextEncoding::Utf8;
}

void TTerminal::SetEncoding(std::string_view name) {
    Dispatch.FinishText();
    Decoder.SetEncoding(name);
    Dispatch.Text = &Decoder.TextDecoder();
    Dispatch.Utf8 = Decoder.Encoding() == TTextEncoding::Utf8;
}

void TTerminal::Reset() {
    Decoder.Reset();
    Tokenizer.Reset();
    Dispatch.ResetModes();
}

} // namespace korvane
