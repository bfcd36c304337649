/*
 * Lays out the modal login prompt in a four-row grid: the login field, the masked password field,
 * an unchecked "Save password" box and an Ok button. The window flags ask for a title bar, a
 * system menu and a close button. Clicking Ok or pressing Enter in the password field accepts the
 * dialog.
 */
#include "dialogs/LoginPrompt.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace korvane {

TFormGetLogin::TFormGetLogin(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      lbLogin(new QLabel("Login:", this)), editLogin(new QLineEdit(this)),
      lbPassword(new QLabel("Password:", this)), editPassword(new QLineEdit(this)),
      cbSave(new QCheckBox("Save password", this)), Button1(new QPushButton("Ok", this)) {
    setWindowTitle("Enter Login Details");
    setModal(true);
    editLogin->setObjectName("editLogin");
    editPassword->setObjectName("editPassword");
    editPassword->setEchoMode(QLineEdit::Password);
    cbSave->setObjectName("cbSave");
    cbSave->setChecked(false);
    // Only Enter in the password field acts as "Ok".
    Button1->setAutoDefault(false);
    Button1->setDefault(false);
    auto* grid = new QGridLayout(this);
    grid->addWidget(lbLogin, 0, 0);
    grid->addWidget(editLogin, 0, 1);
    grid->addWidget(lbPassword, 1, 0);
    grid->addWidget(editPassword, 1, 1);
    grid->addWidget(cbSave, 2, 1);
    grid->addWidget(Button1, 3, 1, Qt::AlignRight);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(editPassword, &QLineEdit::returnPressed, this, &QDialog::accept);
    // Typing starts in the login field, and Enter in the password field then finishes the prompt.
    editLogin->setFocus();
}

} // namespace korvane
