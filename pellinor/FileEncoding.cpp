/*
 * Turns a remote file's bytes into editor text and back. DecodeFile tries DecodeFileAs with UTF-8,
 * then the connection's encoding, then Latin-1, and returns the first that succeeds. EncodeFile
 * reverses the chosen TFileText: it puts back a BOM that was read and refuses text the target
 * encoding cannot represent.
 */
#include "pellinor/FileEncoding.h"

#include "config/Utf8Text.h"
#include "terminal/Encodings.h"

namespace korvane {
namespace {

const QByteArray Bom("\xEF\xBB\xBF");

std::string_view View(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

} // namespace

std::optional<TFileText> DecodeFileAs(const QByteArray& bytes, const std::string& encoding) {
    if (IsUtf8Encoding(encoding)) {
        // The BOM is taken off only for the UTF-8 check and is recorded in the result, so
        // EncodeFile writes it again.
        const bool bom = bytes.startsWith(Bom);
        const QByteArray body = bom ? bytes.mid(Bom.size()) : bytes;
        if (!IsUtf8(View(body))) return std::nullopt;
        return TFileText{QString::fromUtf8(body), std::string(Utf8EncodingName), bom};
    }
    // Latin-1 maps each byte to one character, so this branch cannot fail; DecodeFile relies on
    // that when it dereferences its last attempt.
    if (encoding == kFallbackEncoding) return TFileText{QString::fromLatin1(bytes), encoding};
    std::optional<std::string> utf8 = DecodeToUtf8(View(bytes), encoding);
    if (!utf8) return std::nullopt;
    return TFileText{QString::fromStdString(*utf8), encoding};
}

TFileText DecodeFile(const QByteArray& bytes, const std::string& connectionEncoding) {
    if (auto utf8 = DecodeFileAs(bytes, std::string(Utf8EncodingName))) return *utf8;
    // When the connection already uses UTF-8, that decode has just failed, so it is not tried
    // again.
    if (!IsUtf8Encoding(connectionEncoding))
        if (auto legacy = DecodeFileAs(bytes, connectionEncoding)) return *legacy;
    return *DecodeFileAs(bytes, kFallbackEncoding);
}

std::optional<QByteArray> EncodeFile(const QString& text, const TFileText& format) {
    const std::string utf8 = text.toStdString();
    QByteArray out = format.Bom ? Bom : QByteArray();
    if (IsUtf8Encoding(format.Encoding)) return out + QByteArray::fromStdString(utf8);
    if (format.Encoding == kFallbackEncoding) {
        // toLatin1 would quietly replace a character above 0xFF, so any such character is looked
        // for first and makes the text unsavable.
        for (QChar c : text)
            if (c.unicode() > 0xFF) return std::nullopt;
        return out + text.toLatin1();
    }
    const std::string bytes = EncodeFromUtf8(utf8, format.Encoding);
    // '?' stands in for what the encoding cannot hold: reading back tells.
    if (DecodeToUtf8(bytes, format.Encoding) != utf8) return std::nullopt;
    return out + QByteArray::fromStdString(bytes);
}

QString EncodingCaption(const TFileText& format) {
    // Produces "UTF-8 BOM" for a UTF-8 file that had a BOM, and the bare encoding name otherwise.
    return QString::fromStdString(format.Encoding) + (format.Bom ? " BOM" : "");
}

} // namespace korvane
