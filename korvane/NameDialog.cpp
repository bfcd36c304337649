/*
 * Asks for one line of text in a modal dialog: the constructor lays out a label, an edit holding
 * the current name and OK and Cancel buttons, and Ask runs it through TPrompts::Exec and gives the
 * text back only when OK was chosen.
 */
#include "korvane/NameDialog.h"

#include "ui/DialogLayout.h"
#include "ui/Prompts.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace korvane {

TFormName::TFormName(const QString& caption, const QString& label, const QString& name,
                     QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(caption);
    Label_name = new QLabel(label);
    Edit_name = new QLineEdit(name);
    // The whole name starts selected, so typing replaces it at once.
    Edit_name->selectAll();
    // As the buddy, the edit receives focus when the label's mnemonic is pressed.
    Label_name->setBuddy(Edit_name);
    BTN_ok = new QPushButton("OK");
    BTN_ok->setDefault(true);
    BTN_cancel = new QPushButton("Cancel");
    connect(BTN_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(BTN_cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label_name);
    layout->addWidget(Edit_name);
    layout->addLayout(ButtonRow({BTN_ok, BTN_cancel}));
}

std::optional<QString> TFormName::Ask(QWidget* parent, const QString& caption, const QString& label,
                                      const QString& name) {
    TFormName dialog(caption, label, name, parent);
    // Any result but Accepted, such as closing the window, counts as cancel.
    if (TPrompts::Exec(dialog) != QDialog::Accepted) return std::nullopt;
    // Returned untrimmed; it may be empty.
    return dialog.Edit_name->text();
}

} // namespace korvane
