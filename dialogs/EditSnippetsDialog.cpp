/*
 * Edits one snippet group in place: the caller sets Group and calls FillSnippetList, and each
 * change handler then writes at once into the group or into the snippet that SelectedIndex picks.
 * The Filling flag is raised while code fills controls, so the textChanged and currentRowChanged
 * handlers do not write those values back. The check boxes use clicked, which programmatic
 * setChecked does not emit, so they need no flag. done disables the snippet text boxes, and they
 * stay off until a snippet is shown again.
 */
#include "dialogs/EditSnippetsDialog.h"

#include "snippets/SnippetGroup.h"
#include "ui/DialogLayout.h"
#include "ui/Text.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {
namespace {

// Descriptions keep CR LF line breaks; the box works with LF.
QString DescriptionToBox(const std::string& text) {
    // Only CR LF pairs become LF. A lone CR stays in the text.
    QString s = FromBytes(text);
    s.replace("\r\n", "\n");
    return s;
}
std::string DescriptionFromBox(const QString& text) {
    QString s = text;
    // Every LF becomes CR LF, so "a\r\nb" read in as "a\nb" is saved back as "a\r\nb".
    s.replace("\n", "\r\n");
    return ToBytes(s);
}

} // namespace

TFormEditSnippets::TFormEditSnippets(QWidget* parent) : QDialog(parent) {
    setObjectName("FormEditSnippets");
    setWindowTitle("Manage Snippets");
    setFixedSize(ClientWidth, ClientHeight);

    auto* groupBox = new QGroupBox("Group properties", this);
    Ed_grp_name = new QLineEdit(groupBox);
    LB_names = new QListWidget(groupBox);
    btn_new = new QPushButton("New", groupBox);
    btn_del = new QPushButton("Delete", groupBox);
    auto* left = new QVBoxLayout(groupBox);
    left->addWidget(new QLabel("Group name:", groupBox));
    left->addWidget(Ed_grp_name);
    left->addWidget(new QLabel("Snippets list:", groupBox));
    // Stretch factor 1 gives the list all the spare height of the left box.
    left->addWidget(LB_names, 1);
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(btn_new);
    listButtons->addWidget(btn_del);
    left->addLayout(listButtons);

    auto* snippetBox = new QGroupBox("Snippet properties", this);
    Ed_sn_name = new QLineEdit(snippetBox);
    Ed_sn_desc = new QPlainTextEdit(snippetBox);
    Ed_sn_desc->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Ed_sn_str = new QLineEdit(snippetBox);
    CB_has_window = new QCheckBox("Show confirmation dialog before execution", snippetBox);
    CB_invalidate_dir = new QCheckBox("Refresh File View after execution", snippetBox);
    auto* right = new QVBoxLayout(snippetBox);
    right->addWidget(new QLabel("Name:", snippetBox));
    right->addWidget(Ed_sn_name);
    right->addWidget(new QLabel("Description:", snippetBox));
    right->addWidget(Ed_sn_desc, 1);
    right->addWidget(new QLabel("Command:", snippetBox));
    right->addWidget(Ed_sn_str);
    right->addWidget(CB_has_window);
    right->addWidget(CB_invalidate_dir);

    Button1 = new QPushButton("Save", this);
    Button1->setDefault(true);
    Button2 = new QPushButton("Cancel", this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(groupBox, 0, 0);
    grid->addWidget(snippetBox, 0, 1);
    // The right box gets twice the spare width of the left one.
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(0, 1);
    grid->addLayout(ButtonRow({Button1, Button2}), 1, 0, 1, 2);

    connect(LB_names, &QListWidget::currentRowChanged, this, &TFormEditSnippets::LB_namesSelect);
    connect(Ed_grp_name, &QLineEdit::textChanged, this, &TFormEditSnippets::Ed_grp_nameChange);
    connect(Ed_sn_name, &QLineEdit::textChanged, this, &TFormEditSnippets::Ed_sn_nameChange);
    connect(Ed_sn_desc, &QPlainTextEdit::textChanged, this, &TFormEditSnippets::Ed_sn_descChange);
    connect(Ed_sn_str, &QLineEdit::textChanged, this, &TFormEditSnippets::Ed_sn_strChange);
    connect(CB_has_window, &QCheckBox::clicked, this, &TFormEditSnippets::CB_has_windowClick);
    connect(CB_invalidate_dir, &QCheckBox::clicked, this,
            &TFormEditSnippets::CB_invalidate_dirClick);
    connect(btn_new, &QPushButton::clicked, this, &TFormEditSnippets::btn_newClick);
    connect(btn_del, &QPushButton::clicked, this, &TFormEditSnippets::btn_delClick);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    // Only the three text boxes are disabled. The check boxes stay enabled but reach no snippet
    // until one is selected.
    EnableSnippetBoxes(false);
}

void TFormEditSnippets::done(int result) {
    // Disables the boxes on both Save and Cancel before closing.
    EnableSnippetBoxes(false);
    QDialog::done(result);
}

TSnippet* TFormEditSnippets::Selected() const {
    // Null also when SelectedIndex is -1, which is the case after any fill or deletion.
    if (!Group || SelectedIndex < 0 || SelectedIndex >= Group->Count()) return nullptr;
    return Group->Snippets[std::size_t(SelectedIndex)].get();
}

void TFormEditSnippets::EnableSnippetBoxes(bool enable) {
    for (QWidget* w : {static_cast<QWidget*>(Ed_sn_name), static_cast<QWidget*>(Ed_sn_desc),
                       static_cast<QWidget*>(Ed_sn_str)})
        w->setEnabled(enable);
}

void TFormEditSnippets::FillSnippetList() {
    // clear, setText and setCurrentRow below fire the change handlers, which would otherwise write
    // empty text into the group.
    Filling = true;
    // Reset first, so that no handler finds a selected snippet while the list is rebuilt.
    SelectedIndex = -1;
    Ed_grp_name->setText(Group ? FromBytes(Group->Name) : QString());
    LB_names->clear();
    if (Group)
        for (const auto& s : Group->Snippets)
            LB_names->addItem(FromBytes(s->Name));
    // The boxes are emptied but keep their enabled state.
    LB_names->setCurrentRow(-1);
    Ed_sn_name->clear();
    Ed_sn_desc->clear();
    Ed_sn_str->clear();
    CB_has_window->setChecked(false);
    CB_invalidate_dir->setChecked(false);
    Filling = false;
}

void TFormEditSnippets::DropGroup() {
    // Cleared before the refill, so the list and group name come out empty.
    Group = nullptr;
    FillSnippetList();
    EnableSnippetBoxes(false);
}

void TFormEditSnippets::ShowSnippet(const TSnippet& snippet) {
    Filling = true;
    EnableSnippetBoxes(true);
    Ed_sn_name->setText(FromBytes(snippet.Name));
    Ed_sn_desc->setPlainText(DescriptionToBox(snippet.Description));
    Ed_sn_str->setText(FromBytes(snippet.Command));
    CB_has_window->setChecked(snippet.HasWindow);
    CB_invalidate_dir->setChecked(snippet.InvalidateDir);
    Filling = false;
}

void TFormEditSnippets::LB_namesSelect(int row) {
    if (Filling) return;
    // A row of -1 points SelectedIndex at no snippet. The boxes keep what they last showed.
    SelectedIndex = row;
    if (TSnippet* s = Selected()) ShowSnippet(*s);
}

void TFormEditSnippets::Ed_grp_nameChange() {
    if (!Filling && Group) Group->Name = ToBytes(Ed_grp_name->text());
}

void TFormEditSnippets::Ed_sn_nameChange() {
    TSnippet* s = Selected();
    if (Filling || !s) return;
    s->Name = ToBytes(Ed_sn_name->text());
    QListWidgetItem* item = LB_names->item(SelectedIndex);
    // Renames the list entry only when it differs from the typed name.
    if (item && item->text() != Ed_sn_name->text()) item->setText(Ed_sn_name->text());
}

void TFormEditSnippets::Ed_sn_descChange() {
    TSnippet* s = Selected();
    if (!Filling && s) s->Description = DescriptionFromBox(Ed_sn_desc->toPlainText());
}

void TFormEditSnippets::Ed_sn_strChange() {
    TSnippet* s = Selected();
    if (!Filling && s) s->Command = ToBytes(Ed_sn_str->text());
}

void TFormEditSnippets::CB_has_windowClick() {
    // No Filling check is needed: clicked is not emitted by the setChecked calls in ShowSnippet
    // and FillSnippetList.
    if (TSnippet* s = Selected()) s->HasWindow = CB_has_window->isChecked();
}

void TFormEditSnippets::CB_invalidate_dirClick() {
    if (TSnippet* s = Selected()) s->InvalidateDir = CB_invalidate_dir->isChecked();
}

void TFormEditSnippets::btn_newClick() {
    if (!Group) return;
    // The list row selected is the index AddSnippet returns. Under Filling, LB_namesSelect does
    // not run, so SelectedIndex and the boxes are set by hand.
    const int index = Group->AddSnippet("New snippet");
    Filling = true;
    LB_names->addItem("New snippet");
    LB_names->setCurrentRow(index);
    Filling = false;
    SelectedIndex = index;
    ShowSnippet(*Group->Snippets[std::size_t(index)]);
}

void TFormEditSnippets::btn_delClick() {
    if (!Selected()) return;
    const int index = SelectedIndex;
    Group->DeleteSnippet(index);
    Filling = true;
    // The rows after the removed one move up by one, as the snippets do in the group.
    delete LB_names->takeItem(index);
    LB_names->setCurrentRow(-1);
    LB_names->clearSelection();
    Filling = false;
    // The boxes keep the deleted snippet's text and stay enabled. With no selection, their
    // handlers write nowhere.
    SelectedIndex = -1;
}

} // namespace korvane
