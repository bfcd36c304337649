/*
 * Finds a text's most common line end and maps each style to its bytes and its caption.
 */
#include "pellinor/LineEnds.h"

namespace korvane {

TLineEnd DetectLineEnd(const QString& text) {
    qsizetype lf = 0, crlf = 0, cr = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n') {
            ++lf;
        } else if (text[i] == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n') {
                ++crlf;
                // The '\n' of a CR LF is skipped, so the pair counts once, as CR LF and not also
                // as LF.
                ++i;
            } else {
                ++cr;
            }
        }
    }
    // Ties favour LF, so "a\nb\r\n" gives Lf. Text with no breaks has all counts at zero and also
    // gives Lf.
    if (lf >= crlf && lf >= cr) return TLineEnd::Lf;
    return crlf >= cr ? TLineEnd::CrLf : TLineEnd::Cr;
}

QByteArray LineEndBytes(TLineEnd end) {
    switch (end) {
    case TLineEnd::CrLf:
        return QByteArrayLiteral("\r\n");
    case TLineEnd::Cr:
        return QByteArrayLiteral("\r");
    case TLineEnd::Lf:
        // Lf shares the return after the switch with any value outside the enum.
        break;
    }
    return QByteArrayLiteral("\n");
}

QString LineEndCaption(TLineEnd end) {
    switch (end) {
    case TLineEnd::CrLf:
        return QStringLiteral("CR LF");
    case TLineEnd::Cr:
        return QStringLiteral("CR");
    case TLineEnd::Lf:
        break;
    }
    return QStringLiteral("LF");
}

} // namespace korvane
