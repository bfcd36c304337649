#include "korvane/FindDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace korvane {

TFindDialog::TFindDialog(QWidget* parent)
    : QDialog(parent), TextEdit(new QLineEdit(this)), UpButton(new QRadioButton("Up", this)),
      DownButton(new QRadioButton("Down", this)), MatchCase(new QCheckBox("Match case", this)),
      FindNextButton(new QPushButton("Find Next", this)) {
    setWindowTitle("Find");
    setModal(false);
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
    grid->addWidget(direction, 2, 1);
    FindNextButton->setDefault(true);
    connect(FindNextButton, &QPushButton::clicked, this, &TFindDialog::Find);
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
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

void TFindDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    emit Shown();
}

void TFindDialog::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    emit Closed();
}

} // namespace korvane
