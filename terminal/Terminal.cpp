#include "terminal/Terminal.h"

#include "terminal/TerminalParser.h"

namespace korvane {

TTerminal::TTerminal() {
    Buffer.SetDialect(TScreenBuffer::DialectVT100);
}

TTerminal::~TTerminal() = default;

void TTerminal::Write(std::string_view bytes, std::string* transcript) {
    (void)Buffer.WriteText(bytes);
    if (transcript) transcript->append(Buffer.Transcript);
}

void TTerminal::Reset() {
    Buffer.FreeParser();
    Buffer.SetDialect(TScreenBuffer::DialectVT100);
}

bool TTerminal::CursorKeysApp() const {
    return Buffer.Parser && Buffer.Parser->CursorKeysApp;
}

} // namespace korvane
