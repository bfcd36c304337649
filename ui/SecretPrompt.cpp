/*
 * Answers a TSecretQuestion: an Interactive question goes to the TFormServerQuestions form, while
 * a key passphrase or a password is asked in a single masked QInputDialog. Both dialogs run
 * through TPrompts::Exec, so a test handler can answer them, and any result other than Accepted
 * gives nullopt.
 */
#include "ui/SecretPrompt.h"

#include "ui/Prompts.h"
#include "ui/ServerQuestions.h"

#include <QInputDialog>
#include <QLineEdit>

namespace korvane {

std::optional<TSecretAnswers> AskSecret(QWidget* parent, const TSecretQuestion& question) {
    if (question.Kind == TSecretQuestion::Interactive) {
        TFormServerQuestions dialog(question, parent);
        if (TPrompts::Exec(dialog) != QDialog::Accepted) return std::nullopt;
        // One answer per server prompt, in prompt order.
        return dialog.Answers();
    }
    const QString host =
        QString::fromStdString(question.Host) + ":" + QString::number(question.Port);
    QInputDialog dialog(parent);
    dialog.setInputMode(QInputDialog::TextInput);
    // Password echo masks the typed characters.
    dialog.setTextEchoMode(QLineEdit::Password);
    if (question.Kind == TSecretQuestion::KeyPassphrase) {
        dialog.setWindowTitle("Private Key Password");
        dialog.setLabelText("The private key " + QString::fromStdString(question.KeyFile) +
                            " for " + host + " is password protected. Enter its password:");
    } else {
        dialog.setWindowTitle("Password");
        dialog.setLabelText("Password of " + QString::fromStdString(question.Login) + " on " +
                            host + ":");
    }
    if (TPrompts::Exec(dialog) != QDialog::Accepted) return std::nullopt;
    // The single answer is sent as UTF-8.
    return TSecretAnswers{dialog.textValue().toUtf8().toStdString()};
}

} // namespace korvane
