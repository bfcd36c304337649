// The modeless find dialog: the text, the direction and the match-case box (unticked,
// the search folds case).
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
    bool CaseMatters() const; // "Match case" ticked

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
