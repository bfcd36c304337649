/*
 * Builds one label and edit row for each field parsed from the tags of Snippet's command, placed
 * by hand from the geometry constants, and on Ok writes the typed values back into ResultCommand.
 * BuildFields must run before the dialog is shown. RowLabels, RowEdits, RowUtf8 and ParsedTags
 * stay parallel, one entry per row, and ApplyFields relies on that. The rows are removed however
 * the dialog closes: on Ok through ApplyFields, on any rejection through ClearFields.
 */
#include "dialogs/SnippetParseDialog.h"

#include "config/Utf8Text.h"
#include "snippets/Snippet.h"
#include "ui/Text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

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
    // Ok fills in the command before accept, so ResultCommand is final by the time exec returns
    // Accepted.
    connect(BTN_ok, &QPushButton::clicked, this, [this] {
        BTN_okClick();
        accept();
    });
    connect(btn_cancel, &QPushButton::clicked, this, [this] {
        btn_cancelClick();
        reject();
    });
    // The size with no rows yet; BuildFields sets the real height.
    setFixedSize(ClientWidth, ButtonsDown + ButtonHeight + BelowButtons);
}

TFormSnippetParse::~TFormSnippetParse() = default;

void TFormSnippetParse::BuildFields() {
    // Rows of an earlier build are removed first, so calling this again does not stack them.
    ClearFields();
    ResultCommand = Snippet ? Snippet->Command : std::string();
    setWindowTitle(Snippet ? FromBytes(Snippet->Name) : QString());
    const QString description = Snippet ? FromBytes(Snippet->Description) : QString();
    lbl_desc->setText(description);
    const int descHeight = description.isEmpty() ? 0 : lbl_desc->heightForWidth(DescWidth);
    lbl_desc->setGeometry(DescLeft, DescTop, DescWidth, descHeight);
    lbl_desc->setVisible(!description.isEmpty());
    // Example: with no description and two fields the rows sit at y 0 and 32, y ends at 64, the
    // buttons at 77 and the dialog height at 108.
    int y = description.isEmpty() ? 0 : DescTop + descHeight;

    ParsedTags = GetParsedTags(GetSnippetTags(ResultCommand), ContextValue);
    for (const TFields& field : ParsedTags) {
        auto* label = new QLabel(FromBytes(field.Label), this);
        label->setTextFormat(Qt::PlainText);
        label->move(RowLabelLeft, y + RowLabelDown);
        label->adjustSize();
        label->show();
        // A remote name (CONTEXT) in UTF-8 shows as such and goes back the same way.
        const std::string& value = field.DefaultValue;
        // Only a valid UTF-8 value with a byte of 0x80 or more is shown decoded as UTF-8; plain
        // ASCII reads the same either way.
        const bool utf8 = IsUtf8(value) && std::any_of(value.begin(), value.end(), [](char c) {
                              return static_cast<unsigned char>(c) >= 0x80;
                          });
        auto* edit = new QLineEdit(utf8 ? QString::fromStdString(field.DefaultValue)
                                        : FromBytes(field.DefaultValue),
                                   this);
        edit->setGeometry(RowEditLeft, y + RowEditDown, RowEditWidth, edit->sizeHint().height());
        edit->show();
        RowLabels.push_back(label);
        RowEdits.push_back(edit);
        // Remembered so that ApplyFields encodes the edited text back the same way it was decoded.
        RowUtf8.push_back(utf8);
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
    for (std::size_t i = 0; i < RowEdits.size(); ++i) {
        const QString text = RowEdits[i]->text();
        // CONTEXT values skip HostBytes because they are the host's bytes already, so they go back
        // as UTF-8 or through ToBytes, matching how they were shown.
        const bool typed = HostBytes && ParsedTags[i].TagType != "CONTEXT";
        rows.push_back({ToBytes(RowLabels[i]->text()), typed        ? HostBytes(text)
                                                       : RowUtf8[i] ? text.toStdString()
                                                                    : ToBytes(text)});
    }
    // The snippet's own text: UTF-8, or Latin-1 as the editor keeps it.
    const bool utf8 = IsUtf8(ResultCommand);
    // Left empty when HostBytes is unset, and passed to ApplyFields that way.
    std::function<std::string(std::string_view)> literal;
    if (HostBytes)
        literal = [this, utf8](std::string_view text) {
            return HostBytes(utf8 ? QString::fromUtf8(text.data(), qsizetype(text.size()))
                                  : FromBytes(text));
        };
    ResultCommand = korvane::ApplyFields(ResultCommand, rows, literal);
    ClearFields();
}

void TFormSnippetParse::ClearFields() {
    // The widgets are deleted directly, which also takes them off the dialog.
    for (QLabel* label : RowLabels)
        delete label;
    for (QLineEdit* edit : RowEdits)
        delete edit;
    RowLabels.clear();
    RowEdits.clear();
    RowUtf8.clear();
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
