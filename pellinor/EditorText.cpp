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
    while (end > begin && IsBlank(editor.SendScintilla(S::SCI_GETCHARAT, end - 1)))
        --end;
    return end;
}

} // namespace

void LoadDocumentBytes(QsciScintilla& editor, const QByteArray& bytes) {
    QByteArray text = bytes;
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)utf8.decode(text);
    editor.SendScintilla(S::SCI_CLEARALL);
    editor.setUtf8(!utf8.hasError());
    // By length: a NUL byte must not end the text.
    editor.SendScintilla(S::SCI_APPENDTEXT, static_cast<unsigned long>(text.size()),
                         text.constData());
    editor.SendScintilla(S::SCI_EMPTYUNDOBUFFER);
    editor.SendScintilla(S::SCI_SETSAVEPOINT);
    editor.SendScintilla(S::SCI_GOTOPOS, 0L);
}

QByteArray DocumentLinesWithCrLf(QsciScintilla& editor) {
    const long length = editor.SendScintilla(S::SCI_GETLENGTH);
    const char* data =
        reinterpret_cast<const char*>(editor.SendScintilla(S::SCI_GETCHARACTERPOINTER));
    const QByteArray text(data, length);
    QByteArray out;
    out.reserve(text.size() + text.count('\n') + 2);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype eol = text.indexOf('\n', start);
        if (eol < 0) eol = text.size();
        qsizetype end = eol;
        if (end > start && text[end - 1] == '\r') --end;
        out.append(text.constData() + start, end - start);
        out.append("\r\n");
        start = eol + 1;
    }
    return out;
}

void TrimTrailingBlanks(QsciScintilla& editor, long line) {
    const long end = editor.SendScintilla(S::SCI_GETLINEENDPOSITION, line);
    const long cut = EndOfText(editor, line);
    if (cut == end) return;
    editor.SendScintilla(S::SCI_SETTARGETSTART, cut);
    editor.SendScintilla(S::SCI_SETTARGETEND, end);
    editor.SendScintilla(S::SCI_REPLACETARGET, 0UL, "");
}

void MoveToEnhancedEnd(QsciScintilla& editor, bool extendSelection) {
    const long pos = editor.SendScintilla(S::SCI_GETCURRENTPOS);
    const long line = editor.SendScintilla(S::SCI_LINEFROMPOSITION, pos);
    const long text = EndOfText(editor, line);
    const long target = pos == text ? editor.SendScintilla(S::SCI_GETLINEENDPOSITION, line) : text;
    if (extendSelection)
        editor.SendScintilla(S::SCI_SETCURRENTPOS, target);
    else
        editor.SendScintilla(S::SCI_GOTOPOS, target);
    editor.SendScintilla(S::SCI_CHOOSECARETX);
}

} // namespace korvane
