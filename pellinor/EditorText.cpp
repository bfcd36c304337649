/*
 * Moves the editor control's document in and out as bytes and adds two editing rules, all through
 * raw Scintilla messages. Loading turns every line end into LF and chooses UTF-8 or byte-for-byte
 * editing by whether the bytes decode cleanly. Writing out rewrites each line end in the requested
 * form. Trimming and the enhanced End key share EndOfText, which scans back over blanks and tabs
 * from the line's end.
 */
#include "pellinor/EditorText.h"

#include <QStringDecoder>
#include <Qsci/qsciscintilla.h>

namespace korvane {
namespace {

using S = QsciScintillaBase;

bool IsBlank(long c) {
    return c == ' ' || c == '\t';
}

// The position behind the last non-blank character of the line.
long EndOfText(QsciScintilla& editor, long line) {
    const long begin = editor.SendScintilla(S::SCI_POSITIONFROMLINE, line);
    long end = editor.SendScintilla(S::SCI_GETLINEENDPOSITION, line);
    // The scan stops at the line's start, so an all-blank line yields its start position.
    while (end > begin && IsBlank(editor.SendScintilla(S::SCI_GETCHARAT, end - 1)))
        --end;
    return end;
}

} // namespace

void LoadDocumentBytes(QsciScintilla& editor, const QByteArray& bytes) {
    QByteArray text = bytes;
    // CR LF is replaced before lone CR, otherwise each CR LF pair would become two line ends.
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)utf8.decode(text);
    editor.SendScintilla(S::SCI_CLEARALL);
    // The mode is set before the text goes in, so the control reads the bytes in the chosen mode.
    editor.setUtf8(!utf8.hasError());
    // By length: a NUL byte must not end the text.
    editor.SendScintilla(S::SCI_APPENDTEXT, static_cast<unsigned long>(text.size()),
                         text.constData());
    // Emptying the undo buffer and setting the save point make the load itself neither undoable
    // nor a modification.
    editor.SendScintilla(S::SCI_EMPTYUNDOBUFFER);
    editor.SendScintilla(S::SCI_SETSAVEPOINT);
    editor.SendScintilla(S::SCI_GOTOPOS, 0L);
}

QByteArray DocumentWithLineEnds(QsciScintilla& editor, const QByteArray& lineEnd) {
    const long length = editor.SendScintilla(S::SCI_GETLENGTH);
    const char* data =
        reinterpret_cast<const char*>(editor.SendScintilla(S::SCI_GETCHARACTERPOINTER));
    QByteArray out;
    // One extra byte per eight leaves room for line ends wider than the stored one, such as CR LF.
    out.reserve(length + length / 8);
    long start = 0; // of the line's text not copied yet
    for (long i = 0; i < length; ++i) {
        const char c = data[i];
        if (c != '\n' && c != '\r') continue;
        out.append(data + start, i - start);
        // A CR followed by LF counts as one line end, so it yields one lineEnd and not two.
        if (c == '\r' && i + 1 < length && data[i + 1] == '\n') ++i;
        out.append(lineEnd);
        start = i + 1;
    }
    // Text after the last line end is copied as is, without appending lineEnd.
    out.append(data + start, length - start);
    return out;
}

void TrimTrailingBlanks(QsciScintilla& editor, long line) {
    const long end = editor.SendScintilla(S::SCI_GETLINEENDPOSITION, line);
    const long cut = EndOfText(editor, line);
    // Nothing to remove when the line has no trailing blanks.
    if (cut == end) return;
    editor.SendScintilla(S::SCI_SETTARGETSTART, cut);
    editor.SendScintilla(S::SCI_SETTARGETEND, end);
    editor.SendScintilla(S::SCI_REPLACETARGET, 0UL, "");
}

void MoveToEnhancedEnd(QsciScintilla& editor, bool extendSelection) {
    const long pos = editor.SendScintilla(S::SCI_GETCURRENTPOS);
    const long line = editor.SendScintilla(S::SCI_LINEFROMPOSITION, pos);
    const long text = EndOfText(editor, line);
    // Example: on "ab  " a caret at 0 goes to 2; at 2 it goes to 4, the line end; from 4 it goes
    // back to 2.
    const long target = pos == text ? editor.SendScintilla(S::SCI_GETLINEENDPOSITION, line) : text;
    if (extendSelection)
        editor.SendScintilla(S::SCI_SETCURRENTPOS, target);
    else
        editor.SendScintilla(S::SCI_GOTOPOS, target);
    // The caret's new column becomes the one kept when moving up or down.
    editor.SendScintilla(S::SCI_CHOOSECARETX);
}

} // namespace korvane
