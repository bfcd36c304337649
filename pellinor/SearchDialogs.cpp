/*
 * Builds the search dialog and the replace dialog derived from it. The search and replace texts
 * are editable combo boxes whose items are the history, passed in and out as one string of lines
 * joined by CRLF. The replace dialog reuses the base's text grid and puts its own row under the
 * search row. On OK each dialog moves its current text to the top of its history before closing;
 * the replace dialog does its own combo first, then runs the search dialog's accept.
 */
#include "pellinor/SearchDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace korvane {
namespace {

QComboBox* NewHistoryCombo(QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    // Enter would otherwise append the typed text to the list; here the history is reordered only
    // by MoveToHistoryTop in accept.
    combo->setInsertPolicy(QComboBox::NoInsert); // the history is ordered on OK only
    combo->setMinimumContentsLength(30);
    return combo;
}

QString HistoryText(const QComboBox& combo) {
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    // For items "a" and "b" this gives "a\r\nb"; an empty combo gives an empty string.
    return items.join(QStringLiteral("\r\n"));
}

void SetHistory(QComboBox& combo, const QString& history) {
    // clear() also wipes the edit text, so the typed text is saved and put back afterwards.
    const QString text = combo.currentText();
    combo.clear();
    // Any line ending splits, so "a\r\nb\n" gives "a", "b" and a trailing "" that is dropped next;
    // only that last empty line goes, and empty lines inside the history stay as items.
    QStringList lines = history.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    combo.addItems(lines);
    combo.setEditText(text);
}

} // namespace

void MoveToHistoryTop(QComboBox& combo) {
    const QString text = combo.currentText();
    // An empty text never enters the history.
    if (text.isEmpty()) return;
    // The match is exact and case sensitive, so "Foo" and "foo" stay separate entries; the old
    // entry is removed so each text appears once, and ["b", "a"] with "a" becomes ["a", "b"].
    int old = combo.findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (old >= 0) combo.removeItem(old);
    combo.insertItem(0, text);
    // Removing and inserting items can change the shown text, so it is set again.
    combo.setEditText(text);
}

TTextSearchDialog::TTextSearchDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Search Text"));
    auto* layout = new QVBoxLayout(this);

    // Kept as a member so the replace dialog can add its row 1 under the search row 0.
    TextRows = new QGridLayout;
    cbSearchText = NewHistoryCombo(this);
    auto* searchLabel = new QLabel(QStringLiteral("&Search for:"), this);
    searchLabel->setBuddy(cbSearchText);
    TextRows->addWidget(searchLabel, 0, 0);
    TextRows->addWidget(cbSearchText, 0, 1);
    layout->addLayout(TextRows);

    auto* choices = new QHBoxLayout;
    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    auto* optionRows = new QVBoxLayout(options);
    cbSearchCaseSensitive = new QCheckBox(QStringLiteral("C&ase sensitivity"), options);
    cbSearchWholeWords = new QCheckBox(QStringLiteral("&Whole words only"), options);
    cbSearchFromCursor = new QCheckBox(QStringLiteral("Search from &caret"), options);
    cbSearchSelectedOnly = new QCheckBox(QStringLiteral("&Selected text only"), options);
    cbRegularExpression = new QCheckBox(QStringLiteral("&Regular expression"), options);
    for (QCheckBox* box : {cbSearchCaseSensitive, cbSearchWholeWords, cbSearchFromCursor,
                           cbSearchSelectedOnly, cbRegularExpression})
        optionRows->addWidget(box);
    choices->addWidget(options);

    auto* direction = new QGroupBox(QStringLiteral("Direction"), this);
    direction->setObjectName(QStringLiteral("rgSearchDirection"));
    auto* directionRows = new QVBoxLayout(direction);
    rbForward = new QRadioButton(QStringLiteral("&Forward"), direction);
    rbBackward = new QRadioButton(QStringLiteral("&Backward"), direction);
    // A new dialog searches forward.
    rbForward->setChecked(true);
    directionRows->addWidget(rbForward);
    directionRows->addWidget(rbBackward);
    directionRows->addStretch();
    choices->addWidget(direction);
    layout->addLayout(choices);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK is the default button, so Enter in a combo accepts the dialog.
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

bool TTextSearchDialog::SearchBackwards() const {
    return rbBackward->isChecked();
}
// Both radio buttons share the direction box, so checking one unchecks the other.
void TTextSearchDialog::SetSearchBackwards(bool on) {
    (on ? rbBackward : rbForward)->setChecked(true);
}
bool TTextSearchDialog::SearchCaseSensitive() const {
    return cbSearchCaseSensitive->isChecked();
}
void TTextSearchDialog::SetSearchCaseSensitive(bool on) {
    cbSearchCaseSensitive->setChecked(on);
}
bool TTextSearchDialog::SearchFromCursor() const {
    return cbSearchFromCursor->isChecked();
}
void TTextSearchDialog::SetSearchFromCursor(bool on) {
    cbSearchFromCursor->setChecked(on);
}
bool TTextSearchDialog::SearchInSelection() const {
    return cbSearchSelectedOnly->isChecked();
}
void TTextSearchDialog::SetSearchInSelection(bool on) {
    cbSearchSelectedOnly->setChecked(on);
}
bool TTextSearchDialog::SearchWholeWords() const {
    return cbSearchWholeWords->isChecked();
}
void TTextSearchDialog::SetSearchWholeWords(bool on) {
    cbSearchWholeWords->setChecked(on);
}
bool TTextSearchDialog::SearchRegularExpression() const {
    return cbRegularExpression->isChecked();
}
void TTextSearchDialog::SetSearchRegularExpression(bool on) {
    cbRegularExpression->setChecked(on);
}
QString TTextSearchDialog::SearchText() const {
    return cbSearchText->currentText();
}
void TTextSearchDialog::SetSearchText(const QString& text) {
    cbSearchText->setEditText(text);
}
QString TTextSearchDialog::SearchTextHistory() const {
    return HistoryText(*cbSearchText);
}
void TTextSearchDialog::SetSearchTextHistory(const QString& history) {
    SetHistory(*cbSearchText, history);
}

// The history is reordered before the dialog closes, so a caller reading SearchTextHistory after
// OK sees the used text first.
void TTextSearchDialog::accept() {
    MoveToHistoryTop(*cbSearchText);
    QDialog::accept();
}

// The base constructor has already built the grid with the search row; the replace row is added
// below it, above the options.
TTextReplaceDialog::TTextReplaceDialog(QWidget* parent) : TTextSearchDialog(parent) {
    setWindowTitle(QStringLiteral("Replace text"));
    cbReplaceText = NewHistoryCombo(this);
    auto* replaceLabel = new QLabel(QStringLiteral("&Replace with:"), this);
    replaceLabel->setBuddy(cbReplaceText);
    TextRows->addWidget(replaceLabel, 1, 0);
    TextRows->addWidget(cbReplaceText, 1, 1);
}

QString TTextReplaceDialog::ReplaceText() const {
    return cbReplaceText->currentText();
}
void TTextReplaceDialog::SetReplaceText(const QString& text) {
    cbReplaceText->setEditText(text);
}
QString TTextReplaceDialog::ReplaceTextHistory() const {
    return HistoryText(*cbReplaceText);
}
void TTextReplaceDialog::SetReplaceTextHistory(const QString& history) {
    SetHistory(*cbReplaceText, history);
}

// The replace combo is reordered here; the base accept then reorders the search combo and closes
// the dialog.
void TTextReplaceDialog::accept() {
    MoveToHistoryTop(*cbReplaceText);
    TTextSearchDialog::accept();
}

} // namespace korvane
