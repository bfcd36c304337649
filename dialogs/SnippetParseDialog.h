// The fill-in dialog: one labelled edit box per field of a snippet's tags; the
// values go into the command in place of the tags.
#pragma once

#include "snippets/SnippetTags.h"

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace korvane {

class TSnippet;

class TFormSnippetParse : public QDialog {
    Q_OBJECT
public:
    // The designed geometry of the rows and buttons.
    static constexpr int ClientWidth = 272;
    static constexpr int DescLeft = 8, DescTop = 12, DescWidth = 257;
    static constexpr int RowLabelLeft = 8, RowLabelDown = 13;
    static constexpr int RowEditLeft = 104, RowEditWidth = 161, RowEditDown = 9;
    static constexpr int RowStep = 32;
    static constexpr int ButtonsDown = 13, OkLeft = 42, CancelLeft = 154;
    static constexpr int ButtonWidth = 75, ButtonHeight = 23, BelowButtons = 31;

    explicit TFormSnippetParse(QWidget* parent = nullptr);
    ~TFormSnippetParse() override;

    // Prepares the dialog for Snippet: caption, description, one row per field.
    void BuildFields();
    // Puts each row's text into ResultCommand in place of its field's tags, then
    // removes the rows.
    void ApplyFields();
    void ClearFields();
    void BTN_okClick();
    void btn_cancelClick();

    // What the user types and the snippet's own text become for the host (its encoding);
    // unset, they go as their bytes. CONTEXT values are the host's bytes already.
    std::function<std::string(const QString&)> HostBytes;
    const TSnippet* Snippet = nullptr; // not owned
    std::string ContextValue;
    std::string ResultCommand;
    TFieldsArray ParsedTags;

    QLabel* lbl_desc = nullptr;
    std::vector<QLabel*> RowLabels;
    std::vector<QLineEdit*> RowEdits;
    std::vector<bool> RowUtf8; // the edit shows its default value as UTF-8
    QPushButton* BTN_ok = nullptr;
    QPushButton* btn_cancel = nullptr;

    void done(int result) override;
};

} // namespace korvane
