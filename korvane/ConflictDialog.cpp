/*
 * Builds one dialog that is reused for each conflict. Before each run, Ask fills in the text,
 * clears Apply to all and resets the answer. Each of the four buttons records its answer and
 * closes the dialog; Cancel rejects, the others accept, so closing the window ends as Cancel.
 */
#include "korvane/ConflictDialog.h"

#include "ui/Prompts.h"
#include "ui/Text.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {

TConflictDialog::TConflictDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("ConflictDialog");
    setWindowTitle("File exists");
    Text = new QLabel(this);
    Text->setWordWrap(true);
    Text->setTextFormat(Qt::PlainText);
    ApplyToAll = new QCheckBox("Apply to all", this);
    ApplyToAll->setObjectName("ApplyToAll");
    auto* buttons = new QDialogButtonBox(this);
    const struct {
        const char* Caption;
        TConflictAnswer Answer;
    } choices[] = {{"&Overwrite", TConflictAnswer::Overwrite},
                   {"&Skip", TConflictAnswer::Skip},
                   {"&Rename", TConflictAnswer::Rename},
                   {"Cancel", TConflictAnswer::Cancel}};
    for (const auto& c : choices) {
        // Cancel alone takes the reject role; the three others accept.
        QPushButton* button = buttons->addButton(c.Caption, c.Answer == TConflictAnswer::Cancel
                                                                ? QDialogButtonBox::RejectRole
                                                                : QDialogButtonBox::AcceptRole);
        // Object names drop the mnemonic ampersand, so "&Overwrite" becomes "Overwrite".
        button->setObjectName(QString(c.Caption).remove('&'));
        // Nothing is overwritten by pressing Enter: Skip is the default.
        button->setAutoDefault(false);
        button->setDefault(c.Answer == TConflictAnswer::Skip);
        // Each button's answer is captured by value. done() ends the exec that Ask started,
        // returning Rejected only for Cancel.
        connect(button, &QPushButton::clicked, this, [this, answer = c.Answer] {
            Answer = answer;
            done(answer == TConflictAnswer::Cancel ? Rejected : Accepted);
        });
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Text);
    layout->addWidget(ApplyToAll);
    layout->addWidget(buttons);
}

TConflictChoice TConflictDialog::Ask(const TConflictQuestion& question) {
    // Local names in the file system's encoding; remote ones as the File View shows them.
    auto local = [](const std::string& s) {
        return QFile::decodeName(QByteArray::fromStdString(s));
    };
    const QString where = question.Local ? "in the local folder" : "on the server";
    // For a local conflict the name is decoded the remote way and the target the local way; on the
    // server it is the reverse.
    const QString name = question.Local ? FromBytes(question.Name) : local(question.Name);
    const QString target = question.Local ? local(question.Target) : FromBytes(question.Target);
    Text->setText(QString("%1 \"%2\" already exists %3.\n\n%4")
                      .arg(question.Folder ? "A folder" : "A file", name, where, target));
    // Reset for each question, so the previous run's Apply to all and answer do not carry over.
    ApplyToAll->setChecked(false);
    Answer = TConflictAnswer::Cancel;
    // Anything but Accepted gives Cancel without Apply to all.
    if (TPrompts::Exec(*this) != Accepted) return {TConflictAnswer::Cancel, false};
    return {Answer, ApplyToAll->isChecked()};
}

} // namespace korvane
