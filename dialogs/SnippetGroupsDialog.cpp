/*
 * Lists the snippet groups of SnippetSystem by position, so a tree row's index is the group's
 * index in SnippetSystem->Groups, and lets the user add, delete or edit them. Edit hands one group
 * to the shared TFormEditSnippets after keeping a serialized snapshot of it. When the editor is
 * accepted, the whole system is written to SnippetsFile and AnnounceChange is called; when it is
 * cancelled, the snapshot is read back into the group. RefreshGroupTree keeps the selection and an
 * open editor at the same position after the groups were replaced. SnippetSystem must be set
 * first: while it is null the tree stays empty and New, Delete and Edit do nothing.
 */
#include "dialogs/SnippetGroupsDialog.h"

#include "dialogs/EditSnippetsDialog.h"
#include "snippets/SnippetSystem.h"
#include "ui/Prompts.h"
#include "ui/Text.h"

#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace korvane {

TFormSnippetGroups::TFormSnippetGroups(QWidget* parent) : QDialog(parent) {
    setObjectName("FormSnippetGroups");
    setWindowTitle("Snippet Groups");
    setFixedSize(ClientWidth, ClientHeight);
    TV_snipgrp = new QTreeWidget(this);
    TV_snipgrp->setHeaderHidden(true);
    TV_snipgrp->setRootIsDecorated(false);
    BTN_New = new QPushButton("New", this);
    BTN_Delete = new QPushButton("Delete", this);
    BTN_Edit = new QPushButton("Edit...", this);
    Btn_Close = new QPushButton("Close", this);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {BTN_New, BTN_Delete, BTN_Edit})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(Btn_Close);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Choose group", this), 0, 0);
    grid->addWidget(TV_snipgrp, 1, 0);
    grid->addLayout(buttons, 1, 1);
    // One editor instance, owned by this dialog, is reused for every Edit.
    FormEditSnippets = new TFormEditSnippets(this);

    connect(BTN_New, &QPushButton::clicked, this, &TFormSnippetGroups::BTN_NewClick);
    connect(BTN_Delete, &QPushButton::clicked, this, &TFormSnippetGroups::BTN_DeleteClick);
    connect(BTN_Edit, &QPushButton::clicked, this, &TFormSnippetGroups::BTN_EditClick);
    connect(Btn_Close, &QPushButton::clicked, this, &TFormSnippetGroups::Btn_CloseClick);
}

// The tree is rebuilt on every show, so changes made while the dialog was hidden appear.
void TFormSnippetGroups::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FillGroupTree();
}

void TFormSnippetGroups::FillGroupTree() {
    TV_snipgrp->clear();
    if (!SnippetSystem) return;
    for (const auto& group : SnippetSystem->Groups)
        new QTreeWidgetItem(TV_snipgrp, QStringList{FromBytes(group->Name)});
}

// A current item that is not selected counts as no choice and gives -1, which Delete and Edit
// treat as nothing to act on.
int TFormSnippetGroups::SelectedGroup() const {
    QTreeWidgetItem* item = TV_snipgrp->currentItem();
    if (!item || !item->isSelected()) return -1;
    return TV_snipgrp->indexOfTopLevelItem(item);
}

// An index past the last row gives a null item, which clears the current item and selects nothing.
void TFormSnippetGroups::SelectGroup(int index) {
    QTreeWidgetItem* item = TV_snipgrp->topLevelItem(index);
    TV_snipgrp->setCurrentItem(item);
    if (item) item->setSelected(true);
}

void TFormSnippetGroups::BTN_NewClick() {
    if (!SnippetSystem) return;
    QInputDialog input(this);
    input.setWindowTitle("Snippets system");
    input.setLabelText("Group name:");
    input.setTextValue("New Group");
    if (TPrompts::Exec(input) != QDialog::Accepted) return;
    // The tree is rebuilt from the system, so the new group is at the position AddGroup returned
    // and can be selected there.
    const int index = SnippetSystem->AddGroup(ToBytes(input.textValue()));
    FillGroupTree();
    SelectGroup(index);
}

void TFormSnippetGroups::BTN_DeleteClick() {
    const int index = SelectedGroup();
    if (!SnippetSystem || index < 0) return;
    const auto answer =
        TPrompts::Message({this, "Warning", "Delete: Are you sure?", TPromptKind::Warning,
                           QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok});
    if (answer != QMessageBox::Ok) return;
    SnippetSystem->DeleteGroup(index);
    FillGroupTree();
}

void TFormSnippetGroups::BTN_EditClick() {
    const int index = SelectedGroup();
    if (!SnippetSystem || index < 0 || index >= SnippetSystem->Count()) return;
    TSnippetGroup* group = SnippetSystem->Groups[std::size_t(index)].get();
    // The group's serialized form before editing, read back into it when the editor is cancelled.
    std::string snapshot;
    group->WriteBlock(snapshot);
    FormEditSnippets->Group = group;
    FormEditSnippets->FillSnippetList();
    const bool saved = TPrompts::Exec(*FormEditSnippets) == QDialog::Accepted;
    // A reload while the editor was open may have replaced the group: the
    // snapshot belongs to the one edited, and only that one is restored.
    TSnippetGroup* edited = FormEditSnippets->Group;
    // Cleared once the editor has closed, so that RefreshGroupTree, which checks Group, leaves a
    // closed editor alone.
    FormEditSnippets->Group = nullptr;
    if (saved) {
        try {
            SnippetSystem->SaveToFile(SnippetsFile);
        } catch (const std::exception& e) {
            TPrompts::Error(this, "Korvane", QString::fromLocal8Bit(e.what()));
            // When the write fails, the error is shown and nothing is announced; the edits stay in
            // memory.
            return;
        }
        FillGroupTree();
        if (AnnounceChange) AnnounceChange();
    } else if (edited == group) {
        group->Clear();
        group->ReadBlock(snapshot);
    }
}

void TFormSnippetGroups::Btn_CloseClick() {
    reject();
}

void TFormSnippetGroups::RefreshGroupTree() {
    const int selected = SelectedGroup();
    FillGroupTree();
    const bool valid = SnippetSystem && selected >= 0 && selected < SnippetSystem->Count();
    if (valid) SelectGroup(selected);
    // Nothing more is done unless the editor is open or still holds a group; otherwise it is moved
    // to the group now at the remembered position, or dropped when that position no longer exists.
    if (!FormEditSnippets->isVisible() && !FormEditSnippets->Group) return;
    if (valid) {
        FormEditSnippets->Group = SnippetSystem->Groups[std::size_t(selected)].get();
        FormEditSnippets->FillSnippetList();
    } else {
        FormEditSnippets->DropGroup();
    }
}

} // namespace korvane
