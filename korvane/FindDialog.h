// The modeless find dialog: the text, the direction and a match-case box that is not
// consulted (the search always compares exactly).
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace korvane {

class TFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFindDialog(QWidget* parent = nullptr);

    QString FindText() const;
    bool Down() const;

    QLineEdit* TextEdit;
    QRadioButton* UpButton;
    QRadioButton* DownButton;
    QCheckBox* MatchCase;
    QPushButton* FindNextButton;

signals:
    void Shown();  // FD1Show
    void Closed(); // FD1Close
    void Find();   // FD1Find

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

} // namespace korvane
