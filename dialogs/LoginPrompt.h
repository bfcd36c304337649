// "Enter Login Details": asks for the login and password of a connection whose saved
// data are incomplete. Created for each use and destroyed after it.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace korvane {

class TFormGetLogin : public QDialog {
    Q_OBJECT
public:
    explicit TFormGetLogin(QWidget* parent = nullptr);

    QLabel* lbLogin;
    QLineEdit* editLogin;
    QLabel* lbPassword;
    QLineEdit* editPassword;
    QCheckBox* cbSave;
    QPushButton* Button1;
};

} // namespace korvane
