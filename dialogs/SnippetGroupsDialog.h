// "Snippet Groups": lists the groups, creates and deletes them and opens one
// in the snippet editor, saving or undoing what the editor did.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

class QPushButton;
class QTreeWidget;

namespace korvane {

class TFormEditSnippets;
class TSnippetSystem;

class TFormSnippetGroups : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 283, ClientHeight = 265;

    explicit TFormSnippetGroups(QWidget* parent = nullptr);

    void FillGroupTree();
    void BTN_NewClick();
    void BTN_DeleteClick();
    void BTN_EditClick();
    void Btn_CloseClick();
    // After snippets.ini was reloaded: the same position selected again, and an
    // open snippet editor moved to the group now at that position.
    void RefreshGroupTree();

    TSnippetSystem* SnippetSystem = nullptr; // set by the caller before showing
    std::string SnippetsFile;                // where Save in the editor writes
    std::function<void()> AnnounceChange;    // tells the other instances

    QTreeWidget* TV_snipgrp;
    QPushButton* BTN_New;
    QPushButton* BTN_Delete;
    QPushButton* BTN_Edit;
    QPushButton* Btn_Close;
    TFormEditSnippets* FormEditSnippets;

protected:
    void showEvent(QShowEvent* event) override;

private:
    int SelectedGroup() const;
    void SelectGroup(int index);
};

} // namespace korvane
