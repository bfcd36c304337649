// Conversions between the programs' byte strings and Qt's text. Hosts, files and
// settings hold bytes; each byte is one character of Latin-1 until an encoding is chosen.
#pragma once

#include "terminal/Encodings.h"

#include <QString>
#include <string>
#include <string_view>

namespace korvane {

inline QString FromBytes(std::string_view bytes) {
    return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

// Characters beyond Latin-1 become '?'.
inline std::string ToBytes(const QString& text) {
    return text.toLatin1().toStdString();
}

// Text for a host in its encoding ("" is UTF-8); characters it cannot hold become '?'.
inline std::string ToHostBytes(const QString& text, std::string_view encoding) {
    return EncodeFromUtf8(text.toStdString(), encoding);
}

} // namespace korvane
