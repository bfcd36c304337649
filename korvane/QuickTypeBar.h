// The QuickType bar under the terminals: "Command:", a one-line edit and "Send".
// Enter in the edit clicks "Send"; the middle button pastes when the setting allows it.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace korvane {

class TQuickTypeBar : public QWidget {
    Q_OBJECT
public:
    explicit TQuickTypeBar(QWidget* parent = nullptr);

    QLabel* Label;
    QLineEdit* CmdEdit;
    QPushButton* SendButton;
    bool PasteMiddle = true;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace korvane
