/*
 * Builds the modal passphrase prompt: a word-wrapped message above a masked password field and an
 * Ok button. Clicking Ok or pressing Enter in the field both accept the dialog. Each showing
 * clears the field and puts focus on it.
 */
#include "dialogs/KeyPasswordPrompt.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace korvane {

TFormPrivateKeyPassword::TFormPrivateKeyPassword(QWidget* parent)
    : QDialog(parent), Label2(new QLabel(this)), Label1(new QLabel("Password:", this)),
      editPassword(new QLineEdit(this)), Button1(new QPushButton("Ok", this)) {
    setWindowTitle("Private Key Password");
    setModal(true);
    Label2->setWordWrap(true);
    Label2->setMinimumWidth(300);
    editPassword->setObjectName("editPassword");
    editPassword->setEchoMode(QLineEdit::Password);
    // Ok is neither default nor auto-default, so Enter accepts only through the field's
    // returnPressed connection.
    Button1->setAutoDefault(false);
    Button1->setDefault(false);
    auto* grid = new QGridLayout(this);
    grid->addWidget(Label2, 0, 0, 1, 2);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(editPassword, 1, 1);
    grid->addWidget(Button1, 2, 1, Qt::AlignRight);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(editPassword, &QLineEdit::returnPressed, this, &QDialog::accept);
}

void TFormPrivateKeyPassword::showEvent(QShowEvent* event) {
    editPassword->clear();
    editPassword->setFocus();
    QDialog::showEvent(event);
}

} // namespace korvane
