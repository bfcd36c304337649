// One keyboard-interactive round of the server's login questions (one-time
// codes, a PAM password prompt, anything a server asks): its name, instruction
// and every prompt as the server worded them, one answer field each.
#pragma once

#include "engine/Credentials.h"

#include <QDialog>
#include <QString>
#include <optional>
#include <string_view>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace korvane {

// Server text for a plain-text label: UTF-8 decoded, line breaks kept, CR dropped, other
// control characters and the bidirectional overrides (which could reorder what is shown)
// made visible.
QString VisibleServerText(std::string_view utf8);

class TFormServerQuestions : public QDialog {
    Q_OBJECT
public:
    TFormServerQuestions(const TSecretQuestion& question, QWidget* parent = nullptr);

    // One answer per prompt, UTF-8, in the server's order.
    TSecretAnswers Answers() const;

    QLabel* lbName;        // hidden when the server gave no name
    QLabel* lbInstruction; // hidden when it gave no instruction
    std::vector<QLabel*> lbPrompts;
    std::vector<QLineEdit*> editAnswers; // hidden input unless the server allows echo
    QPushButton* OkButton;
    QPushButton* CancelButton;
};

} // namespace korvane
