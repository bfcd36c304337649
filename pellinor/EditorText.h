// The editor control's document as bytes, and the typing rules the control
// does not have by itself.
#pragma once

#include <QByteArray>

class QsciScintilla;

namespace korvane {

// Replaces the document. Line ends become LF; text that is valid UTF-8 is
// edited as such, anything else byte for byte, so saving gives the bytes back.
void LoadDocumentBytes(QsciScintilla& editor, const QByteArray& bytes);
// Every line followed by CR LF, the last one too. A final line end does not
// start another line.
QByteArray DocumentLinesWithCrLf(QsciScintilla& editor);
// Removes blanks and tabs at the end of the line.
void TrimTrailingBlanks(QsciScintilla& editor, long line);
// End: first behind the line's last non-blank character, then to its end.
void MoveToEnhancedEnd(QsciScintilla& editor, bool extendSelection);

} // namespace korvane
