// The two dialogs that collect a search: "Search Text" and "Replace text".
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QGridLayout;

namespace korvane {

class TTextSearchDialog : public QDialog {
    Q_OBJECT
public:
    explicit TTextSearchDialog(QWidget* parent = nullptr);

    bool SearchBackwards() const;
    void SetSearchBackwards(bool on);
    bool SearchCaseSensitive() const;
    void SetSearchCaseSensitive(bool on);
    bool SearchFromCursor() const;
    void SetSearchFromCursor(bool on);
    bool SearchInSelection() const;
    void SetSearchInSelection(bool on);
    bool SearchWholeWords() const;
    void SetSearchWholeWords(bool on);
    bool SearchRegularExpression() const;
    void SetSearchRegularExpression(bool on);
    QString SearchText() const;
    void SetSearchText(const QString& text);
    // One entry a line, newest first.
    QString SearchTextHistory() const;
    void SetSearchTextHistory(const QString& history);

    void accept() override;

    QComboBox* cbSearchText;
    QCheckBox* cbSearchCaseSensitive;
    QCheckBox* cbSearchWholeWords;
    QCheckBox* cbSearchFromCursor;
    QCheckBox* cbSearchSelectedOnly;
    QCheckBox* cbRegularExpression;
    QRadioButton* rbForward;
    QRadioButton* rbBackward;

protected:
    QGridLayout* TextRows; // the label and combo rows; the replace dialog adds one
};

class TTextReplaceDialog : public TTextSearchDialog {
    Q_OBJECT
public:
    explicit TTextReplaceDialog(QWidget* parent = nullptr);

    QString ReplaceText() const;
    void SetReplaceText(const QString& text);
    QString ReplaceTextHistory() const;
    void SetReplaceTextHistory(const QString& history);

    void accept() override;

    QComboBox* cbReplaceText;
};

// Moves a non-empty text to the top of a combo's list, keeping it as the combo's text.
void MoveToHistoryTop(QComboBox& combo);

} // namespace korvane
