// What an entry dragged out of the File View carries: the URL of a local copy,
// downloaded only when the drop target asks for it.
#pragma once

#include <QList>
#include <QMimeData>
#include <QUrl>
#include <functional>
#include <optional>

namespace korvane {

class TRemoteDragData : public QMimeData {
    Q_OBJECT
public:
    explicit TRemoteDragData(std::function<QList<QUrl>()> stage) : Stage(std::move(stage)) {}
    QStringList formats() const override { return {UriList}; }
    bool hasFormat(const QString& format) const override { return format == UriList; }

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override;

private:
    static constexpr const char* UriList = "text/uri-list";
    std::function<QList<QUrl>()> Stage;
    mutable std::optional<QList<QUrl>> Staged; // once: the target may ask more than once
};

} // namespace korvane
