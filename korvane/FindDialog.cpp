/*
 * Builds the modeless find dialog and ties it to one terminal view at a time. Typing or ticking
 * any of the three option boxes rebuilds a TSearchQuery and hands it to the view's SetHighlight.
 * The view answers through MatchesCounted and SearchFailed, which fill the status label. Showing
 * the dialog starts highlighting; hiding it clears the view's highlight and the label. Switching
 * views first clears the old view's highlight and disconnects it. Find Next only emits Find;
 * moving to the next match is left to whoever listens.
 */
#include "korvane/FindDialog.h"

#include "view/TerminalView.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>

namespace korvane {

TFindDialog::TFindDialog(QWidget* parent)
    : QDialog(parent), TextEdit(new QLineEdit(this)), UpButton(new QRadioButton("Up", this)),
      DownButton(new QRadioButton("Down", this)), MatchCase(new QCheckBox("Match case", this)),
      RegularExpression(new QCheckBox("Regular expression", this)),
      WholeWord(new QCheckBox("Whole word", this)), Status(new QLabel(this)),
      FindNextButton(new QPushButton("Find Next", this)) {
    setWindowTitle("Find");
    setModal(false);
    // Down is the starting direction, and Find Next as the default button answers Enter in the
    // text box.
    DownButton->setChecked(true);
    MatchCase->setChecked(false); // unticked: letters match in any case, of any script
    auto* direction = new QGroupBox("Direction", this);
    auto* dl = new QHBoxLayout(direction);
    dl->addWidget(UpButton);
    dl->addWidget(DownButton);
    auto* cancel = new QPushButton("Cancel", this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Find what:", this), 0, 0);
    grid->addWidget(TextEdit, 0, 1);
    grid->addWidget(FindNextButton, 0, 2);
    grid->addWidget(MatchCase, 1, 0, 1, 2);
    grid->addWidget(cancel, 1, 2);
    grid->addWidget(WholeWord, 2, 0, 1, 2);
    grid->addWidget(RegularExpression, 3, 0, 1, 2);
    grid->addWidget(direction, 4, 1);
    grid->addWidget(Status, 5, 0, 1, 3);
    Status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FindNextButton->setDefault(true);
    connect(FindNextButton, &QPushButton::clicked, this, &TFindDialog::Find);
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    connect(TextEdit, &QLineEdit::textChanged, this, &TFindDialog::Highlight);
    // The radio buttons stay unconnected: the direction is not part of the query, so it changes
    // which way Find moves, not which matches are highlighted.
    for (QCheckBox* box : {MatchCase, RegularExpression, WholeWord})
        connect(box, &QCheckBox::toggled, this, &TFindDialog::Highlight);
}

QString TFindDialog::FindText() const {
    return TextEdit->text();
}
bool TFindDialog::Down() const {
    return DownButton->isChecked();
}
bool TFindDialog::CaseMatters() const {
    return MatchCase->isChecked();
}

TSearchQuery TFindDialog::Query() const {
    TSearchQuery query;
    query.Text = FindText().toStdString();
    query.Regex = RegularExpression->isChecked();
    query.MatchCase = CaseMatters();
    query.WholeWord = WholeWord->isChecked();
    return query;
}

void TFindDialog::SetView(TTerminalView* view) {
    // Setting the same view again redoes nothing, so its highlight and count stay as they are.
    if (view == View) return;
    if (View) {
        // Disconnecting before the switch keeps late counts or errors from the old view out of the
        // label.
        disconnect(View, nullptr, this, nullptr);
        View->SetHighlight({});
    }
    View = view;
    Status->clear();
    if (!View) return;
    connect(View, &TTerminalView::MatchesCounted, this, &TFindDialog::ShowCount);
    connect(View, &TTerminalView::SearchFailed, Status, &QLabel::setText);
    // A hidden dialog highlights nothing; showEvent sets the highlight once it appears.
    if (isVisible()) Highlight();
}

// The text or a box changed: the highlights and the count follow at once.
void TFindDialog::Highlight() {
    Status->clear();
    if (View) View->SetHighlight(Query());
}

// number is the current match's position, 0 when none is current. For example, number 3 and count
// 120, done, gives "3 of 120"; number 0 and count 1, done, gives "1 match"; count 120 with more
// and not done gives "more than 120… matches".
void TFindDialog::ShowCount(qulonglong number, qulonglong count, bool done, bool more) {
    const QLocale locale;
    // Only a finished count of zero says No matches; zero while still counting falls through and
    // shows "0… matches".
    if (done && count == 0) {
        Status->setText("No matches");
        return;
    }
    QString total = locale.toString(count);
    if (more) total = "more than " + total;
    if (!done) total += "\u2026"; // still counting
    Status->setText(number > 0 ? QString("%1 of %2").arg(locale.toString(number), total)
                               : total + (count == 1 && done ? " match" : " matches"));
}

void TFindDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Highlight();
    emit Shown();
}

void TFindDialog::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (View) View->SetHighlight({});
    Status->clear();
    emit Closed();
}

} // namespace korvane
