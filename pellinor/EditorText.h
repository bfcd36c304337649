// The editor control's document as bytes, and the typing rules the control
// does not have by itself.
#pragma once

#include <QByteArray>

class QsciScintilla;

namespace korvane {

// Replaces the document. Line ends become LF; text that is valid UTF-8 is
// edited as such, anything else byte for byte, so saving gives the bytes back.
void LoadDocumentBytes(QsciScintilla& editor, const QByteArray& bytes);
// The document with every line end (CR LF, CR or LF) written as lineEnd. The last
// line ends only when it does in the document.
QByteArray DocumentWithLineEnds(QsciScintilla& editor, const QByteArray& lineEnd);
// Removes blanks and tabs at the end of the line.
void TrimTrailingBlanks(QsciScintilla& editor, long line);
// End: first behind the line's last non-blank character, then to its end.
void MoveToEnhancedEnd(QsciScintilla& editor, bool extendSelection);

} // namespace korvane
