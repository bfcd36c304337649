/*
 * Shows a snippet's description and one labelled text box per distinct fill-in label of its
 * command, then on OK puts the typed values into the command. BuildFields makes the rows from
 * Snippet and ContextValue and sizes the window to them. ApplyFields turns them into
 * ResultCommand, and each way out of the dialog deletes the rows through ClearFields.
 */
#include "snippets/dialogs/SnippetParseDialog.h"

#include "snippets/Snippet.h"
#include "ui/Text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace korvane {

TFormSnippetParse::TFormSnippetParse(QWidget* parent) : QDialog(parent) {
    setObjectName("FormSnippetParse");
    lbl_desc = new QLabel(this);
    lbl_desc->setObjectName("lbl_desc");
    // Plain text: a description is shown as written, "&" and "<" included.
    lbl_desc->setTextFormat(Qt::PlainText);
    lbl_desc->setWordWrap(true);
    lbl_desc->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    BTN_ok = new QPushButton("Ok", this);
    BTN_ok->setDefault(true);
    btn_cancel = new QPushButton("Cancel", this);
    BTN_ok->setGeometry(OkLeft, 0, ButtonWidth, ButtonHeight);
    btn_cancel->setGeometry(CancelLeft, 0, ButtonWidth, ButtonHeight);
    connect(BTN_ok, &QPushButton::clicked, this, [this] {
        BTN_okClick();
        accept();
    });
    connect(btn_cancel, &QPushButton::clicked, this, [this] {
        btn_cancelClick();
        reject();
    });
    // The size before BuildFields runs: the buttons alone, with no description or rows.
    setFixedSize(ClientWidth, ButtonsDown + ButtonHeight + BelowButtons);
}

TFormSnippetParse::~TFormSnippetParse() = default;

void TFormSnippetParse::BuildFields() {
    // Rows from an earlier call are deleted first, so calling this again rebuilds rather than
    // adds.
    ClearFields();
    ResultCommand = Snippet ? Snippet->Command : std::string();
    setWindowTitle(Snippet ? FromBytes(Snippet->Name) : QString());
    const QString description = Snippet ? FromBytes(Snippet->Description) : QString();
    lbl_desc->setText(description);
    // heightForWidth gives the wrapped height at the fixed width; an empty description takes no
    // space, and the rows then start at the top.
    const int descHeight = description.isEmpty() ? 0 : lbl_desc->heightForWidth(DescWidth);
    lbl_desc->setGeometry(DescLeft, DescTop, DescWidth, descHeight);
    lbl_desc->setVisible(!description.isEmpty());
    int y = description.isEmpty() ? 0 : DescTop + descHeight;

    // GetParsedTags keeps one field per label, so a label used twice in the command gets a single
    // row, whose value ApplyFields puts into every tag of that label.
    ParsedTags = GetParsedTags(GetSnippetTags(ResultCommand), ContextValue);
    for (const TFields& field : ParsedTags) {
        auto* label = new QLabel(FromBytes(field.Label), this);
        label->setTextFormat(Qt::PlainText);
        label->move(RowLabelLeft, y + RowLabelDown);
        label->adjustSize();
        label->show();
        auto* edit = new QLineEdit(FromBytes(field.DefaultValue), this);
        edit->setGeometry(RowEditLeft, y + RowEditDown, RowEditWidth, edit->sizeHint().height());
        edit->show();
        RowLabels.push_back(label);
        RowEdits.push_back(edit);
        y += RowStep;
    }
    const int buttonsTop = y + ButtonsDown;
    BTN_ok->move(OkLeft, buttonsTop);
    btn_cancel->move(CancelLeft, buttonsTop);
    setFixedSize(ClientWidth, buttonsTop + BelowButtons);
    if (!RowEdits.empty()) RowEdits.front()->setFocus();
}

void TFormSnippetParse::ApplyFields() {
    std::vector<TFieldValue> rows;
    for (std::size_t i = 0; i < RowEdits.size(); ++i)
        rows.push_back({ToBytes(RowLabels[i]->text()), ToBytes(RowEdits[i]->text())});
    ResultCommand = korvane::ApplyFields(ResultCommand, rows);
    ClearFields();
}

void TFormSnippetParse::ClearFields() {
    for (QLabel* label : RowLabels)
        delete label;
    for (QLineEdit* edit : RowEdits)
        delete edit;
    RowLabels.clear();
    RowEdits.clear();
}

void TFormSnippetParse::BTN_okClick() {
    ApplyFields();
}

void TFormSnippetParse::btn_cancelClick() {
    ClearFields();
}

void TFormSnippetParse::done(int result) {
    // Closing without OK (Esc, the window's close button) removes the rows too.
    if (result != QDialog::Accepted) ClearFields();
    QDialog::done(result);
}

} // namespace korvane
