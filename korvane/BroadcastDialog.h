// The checklist of panes that receive broadcast input, with "All".
#pragma once

#include <QDialog>
#include <QString>
#include <optional>
#include <vector>

class QCheckBox;
class QListWidget;
class QPushButton;

namespace korvane {

class TBroadcastDialog : public QDialog {
    Q_OBJECT
public:
    struct TEntry {
        int Index = -1; // the panel's
        QString Text;   // its tab and connection
        bool Checked = false;
    };
    TBroadcastDialog(const std::vector<TEntry>& entries, QWidget* parent);
    // The panels chosen, or nothing when the dialog was cancelled.
    static std::optional<std::vector<int>> Ask(QWidget* parent, const std::vector<TEntry>& entries);
    std::vector<int> Chosen() const;

    QCheckBox* All = nullptr;
    QListWidget* List = nullptr;
    QPushButton* BTN_ok = nullptr;
    QPushButton* BTN_cancel = nullptr;
};

} // namespace korvane
