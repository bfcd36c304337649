// "Private Key Password": asks for the passphrase of a protected private key. The
// password field is emptied every time the prompt is shown.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace korvane {

class TFormPrivateKeyPassword : public QDialog {
    Q_OBJECT
public:
    explicit TFormPrivateKeyPassword(QWidget* parent = nullptr);

    QLabel* Label2; // the caller's message, word-wrapped
    QLabel* Label1;
    QLineEdit* editPassword;
    QPushButton* Button1;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace korvane
