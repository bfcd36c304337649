/*
 * Stages the dragged entry lazily: the first request for the URI list runs Stage, and later
 * requests reuse the cached result.
 */
#include "korvane/TransferDrag.h"

namespace korvane {

QVariant TRemoteDragData::retrieveData(const QString& format, QMetaType type) const {
    if (format != UriList) return {};
    if (!Staged) Staged = Stage();
    // Byte requests get one encoded URL per CRLF-ended line; other types get a list of QUrl
    // values.
    if (type.id() == QMetaType::QByteArray) {
        QByteArray lines;
        for (const QUrl& url : *Staged)
            lines += url.toEncoded() + "\r\n";
        return lines;
    }
    QVariantList urls;
    for (const QUrl& url : *Staged)
        urls.append(url);
    return urls;
}

} // namespace korvane
