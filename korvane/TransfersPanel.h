// The list of file transfers: one row each with its progress bar, speed, time
// left and a Cancel button, and the total the status bar shows.
#pragma once

#include "engine/TransferQueue.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <map>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace korvane {

// Bytes per second from the bytes done at two moments, smoothed so that one
// slow reply does not make the time left jump.
class TTransferRate {
public:
    void Sample(uint64_t bytes, qint64 ms);
    double BytesPerSecond() const { return Rate; }
    // Samples closer than this are taken together: a rate wants some time between them.
    static constexpr qint64 MinSampleMs = 200;

private:
    static constexpr double Smoothing = 0.3; // weight of the newest sample
    uint64_t LastBytes = 0;
    qint64 LastMs = -1;
    double Rate = 0;
};

// "12.5 MB", "3.0 KB/s", "1:05", "2:03:04".
QString ByteCountText(double bytes);
QString DurationText(qint64 seconds);

class TTransfersPanel : public QWidget {
    Q_OBJECT
public:
    enum TColumn { ColumnName, ColumnProgress, ColumnSpeed, ColumnLeft, ColumnCancel };

    explicit TTransfersPanel(QWidget* parent = nullptr);

    // Adds or updates the row of a transfer; key is unique among all transfers, ms a clock.
    void Update(int key, const QString& name, const TTransferStatus& status, qint64 ms);
    // "" when nothing runs, else e.g. "Transfers: 2 running, 45 %, 12.5 MB/s".
    QString TotalText() const;
    bool Running() const;

    std::function<void(int key)> OnCancel;
    std::function<void()> OnClearFinished;
    QTreeWidget* List;
    QPushButton* ClearFinished;

signals:
    void TotalChanged(const QString& text);

private:
    struct TRow {
        QTreeWidgetItem* Item = nullptr;
        TTransferStatus Status;
        TTransferRate Rate;
    };
    void RemoveFinished();

    std::map<int, TRow> Rows;
};

} // namespace korvane
