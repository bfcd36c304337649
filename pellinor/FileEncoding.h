// How a remote file's bytes become the editor's text and back. UTF-8 files stay UTF-8
// (with their byte order mark, when they have one); anything else is read in the
// connection's encoding, or Latin-1, which takes every byte.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>

namespace korvane {

inline constexpr const char* kFallbackEncoding = "ISO-8859-1";

struct TFileText {
    QString Text;
    std::string Encoding; // a name of AvailableEncodings()
    bool Bom = false;     // a UTF-8 byte order mark leads the file
};

// UTF-8 when the bytes are (a BOM is taken off), else the connection's encoding when
// they decode in it, else Latin-1.
TFileText DecodeFile(const QByteArray& bytes, const std::string& connectionEncoding);
// The bytes read in exactly this encoding; nullopt when some do not decode.
std::optional<TFileText> DecodeFileAs(const QByteArray& bytes, const std::string& encoding);
// The text in the file's encoding (BOM first when it had one); nullopt when a character
// has no place in the encoding.
std::optional<QByteArray> EncodeFile(const QString& text, const TFileText& format);
// What the status bar shows: "UTF-8", "UTF-8 BOM", "KOI8-R".
QString EncodingCaption(const TFileText& format);

} // namespace korvane
