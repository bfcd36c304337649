// A file's line ends, kept as the file had them: a script saved with CR LF no
// longer runs on its host.
#pragma once

#include <QByteArray>
#include <QString>

namespace korvane {

enum class TLineEnd { Lf, CrLf, Cr };

// The most common line end of the text (ties go to LF, then CR LF); LF when it has none.
TLineEnd DetectLineEnd(const QString& text);
// The bytes: "\n", "\r\n", "\r".
QByteArray LineEndBytes(TLineEnd end);
// What the status bar and the menu show: "LF", "CR LF", "CR".
QString LineEndCaption(TLineEnd end);

} // namespace korvane
