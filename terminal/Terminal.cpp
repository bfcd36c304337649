/*
 * Wires a terminal's parts together and brackets each write and reset with a snapshot of the title
 * count and host width, so the owner's events hear only of what changed.
 */
#include "terminal/Terminal.h"

namespace korvane {

TTerminal::TTerminal(TBlockServices services) {
    Buffer.ScrollBack.SetServices(std::move(services));
    Dispatch.SetText(&Decoder.TextDecoder(), Decoder.Encoding() == TTextEncoding::Utf8);
    Dispatch.SetClusters(&Pool);
    // The lambda holds this, which stays valid because the terminal cannot be copied.
    Pool.MarkUsed = [this](TGraphemePool& pool) { Buffer.MarkClusters(pool); };
}

TTerminal::~TTerminal() = default;

TTerminal::TWritten TTerminal::Write(std::string_view bytes) {
    // Cleared first, so the returned view holds only this write's transcript.
    Transcript.clear();
    const TWatched before = Watch();
    Decoder.Decode(bytes, Tokenizer);
    TellChanges(before);
    return {Transcript};
}

void TTerminal::SetTranscribing(bool on) {
    Transcript.clear();
    Dispatch.SetTranscript(on ? &Transcript : nullptr);
}

void TTerminal::TellChanges(const TWatched& before) {
    if (!Events) return;
    const TWatched now = Watch();
    if (now.Titles != before.Titles) Events->TitleChanged(Title());
    if (now.HostColumns != before.HostColumns) Events->HostColumnsChanged(now.HostColumns);
}

void TTerminal::SetEncoding(TTextEncoding encoding) {
    // The old encoding finishes its pending text first, so a half-received character is not read
    // with the new one; the dispatch then gets the decoder's text decoder and UTF-8 flag again.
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
    // Watched around the reset, so a title or host-width change the reset makes still reaches the
    // events.
    const TWatched before = Watch();
    Decoder.Reset();
    Tokenizer.Reset();
    Dispatch.ResetModes();
    TellChanges(before);
}

} // namespace korvane
