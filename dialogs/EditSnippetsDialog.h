// "Manage Snippets": edits one group's name and snippets. Edits go straight
// into the group; the groups dialog saves or undoes them when this closes.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace korvane {

class TSnippet;
class TSnippetGroup;

class TFormEditSnippets : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 662, ClientHeight = 385;

    explicit TFormEditSnippets(QWidget* parent = nullptr);

    // Shows Group and empties the snippet boxes; changes nothing in the group.
    void FillSnippetList();
    // Stops working on the group (it was discarded by a reload): nothing is
    // selected and no handler reaches the group any more.
    void DropGroup();

    void LB_namesSelect(int row);
    void Ed_grp_nameChange();
    void Ed_sn_nameChange();
    void Ed_sn_descChange();
    void Ed_sn_strChange();
    void CB_has_windowClick();
    void CB_invalidate_dirClick();
    void btn_newClick();
    void btn_delClick();

    TSnippetGroup* Group = nullptr; // not owned

    QLineEdit* Ed_grp_name;
    QListWidget* LB_names;
    QPushButton* btn_new;
    QPushButton* btn_del;
    QLineEdit* Ed_sn_name;
    QPlainTextEdit* Ed_sn_desc;
    QLineEdit* Ed_sn_str;
    QCheckBox* CB_has_window;
    QCheckBox* CB_invalidate_dir;
    QPushButton* Button1; // Save
    QPushButton* Button2; // Cancel

protected:
    void done(int result) override;

private:
    TSnippet* Selected() const;
    void EnableSnippetBoxes(bool enable);
    void ShowSnippet(const TSnippet& snippet);

    int SelectedIndex = -1;
    bool Filling = false; // controls are being filled: their change handlers keep still
};

} // namespace korvane
