/*
 * Shows the server's keyboard-interactive questions in a form, and renders server-sent text so
 * that control characters cannot hide or reorder what the user reads. VisibleServerText decodes
 * UTF-8 and swaps control and bidi characters for visible symbols or escapes before any label gets
 * the text. TFormServerQuestions builds one plain-text label and one line edit per prompt and
 * keeps them in parallel lists in prompt order; Answers reads the edits back in that order once
 * the dialog is accepted.
 */
#include "ui/ServerQuestions.h"

#include "ui/DialogLayout.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {
namespace {

constexpr char16_t FirstControlPicture = 0x2400; // U+2400..U+241F stand for C0 controls
constexpr char16_t DeletePicture = 0x2421;

// True for a fixed list of code points and two inclusive ranges; such characters are shown as
// escapes rather than applied.
bool IsBidiControl(char16_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

QLabel* PlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText); // a server's "<b>" is text, not markup
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    label->setText(text);
    // An empty name or instruction is hidden so it leaves no gap in the layout.
    label->setVisible(!text.isEmpty());
    return label;
}

} // namespace

QString VisibleServerText(std::string_view utf8) {
    const QString decoded = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    QString shown;
    shown.reserve(decoded.size());
    // Works on UTF-16 units, so characters outside the basic plane pass through as their surrogate
    // pairs unchanged.
    for (const QChar qc : decoded) {
        const char16_t c = qc.unicode();
        // Newline, CR and tab are tested before the catch-all below 0x20, which would otherwise
        // turn them into symbols.
        if (c == '\n')
            shown += qc;
        else if (c == '\r')
            continue; // CR LF line ends
        else if (c == '\t')
            shown += ' ';
        else if (c < 0x20)
            shown += QChar(char16_t(FirstControlPicture + c));
        else if (c == 0x7F)
            shown += QChar(DeletePicture);
        else if ((c >= 0x80 && c <= 0x9F) || IsBidiControl(c))
            shown += QString("<U+%1>").arg(unsigned(c), 4, 16, QChar('0')).toUpper();
        else
            shown += qc;
    }
    return shown;
}

TFormServerQuestions::TFormServerQuestions(const TSecretQuestion& q, QWidget* parent)
    : QDialog(parent), lbName(PlainLabel(VisibleServerText(q.Name), this)),
      lbInstruction(PlainLabel(VisibleServerText(q.Instruction), this)),
      OkButton(new QPushButton("OK", this)), CancelButton(new QPushButton("Cancel", this)) {
    setWindowTitle(QString("Login to %1:%2 as %3")
                       .arg(QString::fromStdString(q.Host))
                       .arg(q.Port)
                       .arg(QString::fromUtf8(q.Login.c_str())));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    QFont bold = lbName->font();
    bold.setBold(true);
    lbName->setFont(bold);
    lbName->setObjectName("lbName");
    lbInstruction->setObjectName("lbInstruction");
    layout->addWidget(lbName);
    layout->addWidget(lbInstruction);
    auto* form = new QFormLayout;
    for (size_t i = 0; i < q.Prompts.size(); ++i) {
        QLabel* prompt = PlainLabel(VisibleServerText(q.Prompts[i].Text), this);
        // A prompt label stays visible even when empty, overriding PlainLabel's hiding, so each
        // edit keeps its row.
        prompt->setVisible(true);
        auto* edit = new QLineEdit(this);
        edit->setEchoMode(q.Prompts[i].Echo ? QLineEdit::Normal : QLineEdit::Password);
        // Numbered names follow the prompt index, for example lbPrompt0 and editAnswer0 for the
        // first prompt.
        prompt->setObjectName(QString("lbPrompt%1").arg(i));
        edit->setObjectName(QString("editAnswer%1").arg(i));
        form->addRow(prompt, edit);
        lbPrompts.push_back(prompt);
        editAnswers.push_back(edit);
    }
    layout->addLayout(form);
    layout->addLayout(ButtonRow({OkButton, CancelButton}));
    // Enter goes on to the next answer and sends them only from the last one: a round
    // of several questions is not sent half answered.
    OkButton->setAutoDefault(false);
    // Without auto-default buttons, Enter in a line edit reaches the edit's returnPressed handler
    // instead of clicking a button.
    CancelButton->setAutoDefault(false);
    for (size_t i = 0; i < editAnswers.size(); ++i) {
        // With two prompts, Enter in the first moves focus to the second and Enter in the second
        // accepts; with no prompts only the OK button accepts.
        QLineEdit* next = i + 1 < editAnswers.size() ? editAnswers[i + 1] : nullptr;
        connect(editAnswers[i], &QLineEdit::returnPressed, this, [this, next] {
            if (next)
                next->setFocus();
            else
                accept();
        });
    }
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Typing starts in the first answer when there is one.
    if (!editAnswers.empty()) editAnswers.front()->setFocus();
}

TSecretAnswers TFormServerQuestions::Answers() const {
    TSecretAnswers answers;
    // The answers come in the same order as the prompts, one per edit, encoded as UTF-8.
    for (const QLineEdit* edit : editAnswers)
        answers.push_back(edit->text().toUtf8().toStdString());
    return answers;
}

} // namespace korvane
