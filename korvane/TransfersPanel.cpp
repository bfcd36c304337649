/*
 * Holds the transfers panel widget and its helpers. TTransferRate turns pairs of bytes done and
 * clock milliseconds into a smoothed bytes-per-second figure, and ByteCountText and DurationText
 * format those numbers. Update creates a row the first time it sees a key, with a progress bar and
 * a Cancel button that reports the key through OnCancel. Later calls refresh that row from each
 * status, sampling the rate only while it runs. After every Update, TotalText sums the unfinished
 * rows and TotalChanged emits the result. Clear finished deletes the finished rows before
 * OnClearFinished is called.
 */
#include "korvane/TransfersPanel.h"

#include "ui/Text.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

namespace korvane {

namespace {

constexpr int ProgressSteps = 1000; // a bar's range: permille, so that huge files fit an int

// Returns 0 for an unknown or empty total, and is clamped at 1000 so a count above the total still
// fills the bar exactly. For example, 250 of 1000 bytes gives 250.
int Permille(uint64_t done, uint64_t total) {
    if (total == 0) return 0;
    return int(std::min<uint64_t>(ProgressSteps, done * ProgressSteps / total));
}

// Fills the Speed column when no rate is shown. Running returns empty because Update then puts the
// measured speed there. A failure count is shown only when more than one file failed.
QString StateText(const TTransferStatus& s) {
    switch (s.State) {
    case TTransferState::Queued:
        return "Waiting";
    case TTransferState::Running:
        return {};
    case TTransferState::Done:
        return s.Skipped ? QString("Done, %1 skipped").arg(s.Skipped) : QString("Done");
    case TTransferState::Cancelled:
        return "Cancelled";
    case TTransferState::Failed:
        return s.Failed > 1 ? QString("Failed (%1)").arg(s.Failed) : QString("Failed");
    }
    return {};
}

} // namespace

// The first sample only records a base point.
void TTransferRate::Sample(uint64_t bytes, qint64 ms) {
    if (LastMs < 0) {
        LastBytes = bytes;
        LastMs = ms;
        return;
    }
    // A sample closer than MinSampleMs is dropped without moving the base, so the next accepted
    // sample spans at least 200 ms.
    if (ms - LastMs < MinSampleMs) return;
    // A byte count below the last one gives 0 instead of an unsigned wrap. For example, 500,000
    // more bytes over 250 ms gives 2,000,000 bytes per second.
    const double now = double(bytes - std::min(bytes, LastBytes)) * 1000.0 / double(ms - LastMs);
    // The first nonzero measurement is taken as it is; later ones are blended. A previous rate of
    // 1,000,000 and a new 2,000,000 give 0.3·2,000,000 + 0.7·1,000,000 = 1,300,000.
    Rate = Rate == 0 ? now : Smoothing * now + (1 - Smoothing) * Rate;
    LastBytes = bytes;
    LastMs = ms;
}

// Units step by 1000 and stop at TB. Whole numbers are shown below 1000 and one decimal above: 999
// gives "999 bytes", 12,500,000 gives "12.5 MB".
QString ByteCountText(double bytes) {
    const char* units[] = {"bytes", "KB", "MB", "GB", "TB"};
    int unit = 0;
    while (bytes >= 1000 && unit < 4) {
        bytes /= 1000;
        ++unit;
    }
    return unit == 0 ? QString("%1 bytes").arg(qint64(bytes))
                     : QString("%1 %2").arg(bytes, 0, 'f', 1).arg(units[unit]);
}

// Minutes are zero-padded only when hours are shown: 65 gives "1:05", 7384 gives "2:03:04".
QString DurationText(qint64 seconds) {
    const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    if (h > 0)
        return QString("%1:%2:%3").arg(h).arg(m, 2, 10, QChar('0')).arg(s, 2, 10, QChar('0'));
    return QString("%1:%2").arg(m).arg(s, 2, 10, QChar('0'));
}

TTransfersPanel::TTransfersPanel(QWidget* parent) : QWidget(parent) {
    setObjectName("TransfersPanel");
    setWindowTitle("Transfers");
    List = new QTreeWidget(this);
    List->setObjectName("TransfersList");
    List->setRootIsDecorated(false);
    List->setHeaderLabels({"Name", "Progress", "Speed", "Time left", ""});
    List->header()->setStretchLastSection(false);
    // Only the name column stretches. The unlabelled last column holds the Cancel buttons at a
    // fixed width.
    List->header()->setSectionResizeMode(ColumnName, QHeaderView::Stretch);
    List->setColumnWidth(ColumnProgress, 160);
    List->setColumnWidth(ColumnSpeed, 110);
    List->setColumnWidth(ColumnLeft, 80);
    List->setColumnWidth(ColumnCancel, 80);
    ClearFinished = new QPushButton("Clear finished", this);
    ClearFinished->setObjectName("ClearFinished");
    // The panel drops its own finished rows first, then the owner is told.
    connect(ClearFinished, &QPushButton::clicked, this, [this] {
        RemoveFinished();
        if (OnClearFinished) OnClearFinished();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ClearFinished);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(List, 1);
    layout->addLayout(buttons);
    resize(720, 240);
}

void TTransfersPanel::Update(int key, const QString& name, const TTransferStatus& status,
                             qint64 ms) {
    // operator[] makes an empty row for a new key. The null Item check below then builds its
    // widgets exactly once.
    TRow& row = Rows[key];
    if (!row.Item) {
        row.Item = new QTreeWidgetItem(List, QStringList{name});
        row.Item->setToolTip(ColumnName, name);
        auto* bar = new QProgressBar(List);
        bar->setRange(0, ProgressSteps);
        bar->setTextVisible(true);
        List->setItemWidget(row.Item, ColumnProgress, bar);
        auto* cancel = new QPushButton("Cancel", List);
        cancel->setObjectName("CancelTransfer");
        connect(cancel, &QPushButton::clicked, this, [this, key] {
            if (OnCancel) OnCancel(key);
        });
        List->setItemWidget(row.Item, ColumnCancel, cancel);
    }
    row.Status = status;
    const TJobProgress& p = status.Progress;
    // The rate is sampled only while running, so waiting time never enters the first interval.
    if (status.State == TTransferState::Running) row.Rate.Sample(p.BytesDone, ms);
    auto* bar = static_cast<QProgressBar*>(List->itemWidget(row.Item, ColumnProgress));
    // Done forces a full bar even when the byte totals are zero.
    bar->setValue(status.State == TTransferState::Done ? ProgressSteps
                                                       : Permille(p.BytesDone, p.BytesTotal));
    bar->setFormat(QString("%p % of ") + ByteCountText(double(p.BytesTotal)));
    // Cancel is disabled once the status counts as finished.
    List->itemWidget(row.Item, ColumnCancel)->setEnabled(!status.Finished());

    QString speed = StateText(status), left;
    const double rate = row.Rate.BytesPerSecond();
    // Speed and time left replace the state text only for a running transfer with a measured rate.
    // Time left rounds up: 1,500 bytes left at 1,000 bytes per second gives 2 seconds, shown as
    // "0:02".
    if (status.State == TTransferState::Running && rate > 0) {
        speed = ByteCountText(rate) + "/s";
        const uint64_t rest = p.BytesTotal - std::min(p.BytesTotal, p.BytesDone);
        left = DurationText(qint64(std::ceil(double(rest) / rate)));
    }
    row.Item->setText(ColumnSpeed, speed);
    row.Item->setText(ColumnLeft, left);
    // The status text, trimmed, becomes the Speed cell's tooltip.
    const QString why = FromBytes(status.Text).trimmed();
    row.Item->setToolTip(ColumnSpeed, why);
    row.Item->setToolTip(ColumnProgress,
                         QString("%1 of %2 files").arg(p.FilesDone).arg(p.FilesTotal));
    emit TotalChanged(TotalText());
}

bool TTransfersPanel::Running() const {
    for (const auto& [key, row] : Rows)
        if (!row.Status.Finished()) return true;
    return false;
}

// Finished rows are skipped. The percentage is the permille divided by 10 and rounded down, so 455
// of 1000 shows "45 %". Only running rows add to the rate.
QString TTransfersPanel::TotalText() const {
    uint64_t done = 0, total = 0;
    double rate = 0;
    int running = 0;
    for (const auto& [key, row] : Rows) {
        if (row.Status.Finished()) continue;
        ++running;
        done += row.Status.Progress.BytesDone;
        total += row.Status.Progress.BytesTotal;
        if (row.Status.State == TTransferState::Running) rate += row.Rate.BytesPerSecond();
    }
    if (running == 0) return {};
    QString text =
        QString("Transfers: %1 running, %2 %").arg(running).arg(Permille(done, total) / 10);
    if (rate > 0) text += ", " + ByteCountText(rate) + "/s";
    return text;
}

// erase returns the following iterator, so the loop advances only when nothing was removed.
void TTransfersPanel::RemoveFinished() {
    for (auto it = Rows.begin(); it != Rows.end();) {
        if (it->second.Status.Finished()) {
            delete it->second.Item;
            it = Rows.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace korvane
