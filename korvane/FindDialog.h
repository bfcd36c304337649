// The modeless find dialog: the text, the direction, the match-case box (unticked, the
// search folds case), regular expression and whole word, and how many matches there are.
// While it is shown, the matches in the current tab's terminal are highlighted and counted.
#pragma once

#include "terminal/TextSearch.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace korvane {

class TTerminalView;

class TFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFindDialog(QWidget* parent = nullptr);

    QString FindText() const;
    bool Down() const;
    bool CaseMatters() const; // "Match case" ticked
    TSearchQuery Query() const;
    // The terminal whose matches the dialog highlights and counts while it is shown.
    void SetView(TTerminalView* view);

    QLineEdit* TextEdit;
    QRadioButton* UpButton;
    QRadioButton* DownButton;
    QCheckBox* MatchCase;
    QCheckBox* RegularExpression;
    QCheckBox* WholeWord;
    QLabel* Status; // "3 of 120", or why the pattern does not compile
    QPushButton* FindNextButton;

signals:
    void Shown();  // FD1Show
    void Closed(); // FD1Close
    void Find();   // FD1Find

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Highlight();
    void ShowCount(qulonglong number, qulonglong count, bool done, bool more);

    QPointer<TTerminalView> View;
};

} // namespace korvane
