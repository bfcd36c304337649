// Running snippets: the snippets bar (one menu per group), the File View's
// pop-up menu with "Edit Text File", the fill-in and sending, and the
// "Snippets..." command that opens the group editor.
#pragma once

#include <QObject>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QMenu;
class QPoint;
class QToolBar;

namespace korvane {

class IPanelOwner;
class TFileView;
class TFormSnippetGroups;
class TFormSnippetParse;
class TPC;
class TSnippet;
class TSnippetSystem;

class TSnippetRunner : public QObject {
    Q_OBJECT
public:
    static constexpr int EditTextFileTag = 999;

    // bar: the snippets bar, whose first entry (the static "Snippets:") stays.
    TSnippetRunner(IPanelOwner& owner, TSnippetSystem& system, TFileView& fileView, QToolBar& bar,
                   QObject* parent = nullptr);

    void RebuildSnippetsBar();
    void snippet_button_protoClick(int tag);
    // Builds the pop-up for the selected File View item and opens it at
    // globalPos; false when no menu opens.
    bool TV_FileViewContextPopup(const QPoint& globalPos);
    void popup_protoClick(int tag);
    // "Snippets...": the group editor, then save, rebuild and announce.
    void Configuration1Click();
    // After snippets.ini was reloaded on another instance's announcement.
    void SnippetsReloaded();
    // "Edit Text File" on PopupItemName; returns the editor's process id or -1.
    pid_t StartEditor();

    std::vector<std::pair<int, int>> SnippetButtonTable; // (group, snippet)
    int PopupGroupIndex = -1;
    std::string PopupItemName;
    QMenu* Popup_fileview;
    TFormSnippetParse* FormSnippetParse;
    TFormSnippetGroups* FormSnippetGroups;

    // Set by the main window.
    std::string SnippetsFile;
    std::string ConfigFolder;  // handed to the editor
    std::string EditorProgram; // "pellinor" beside the program unless set
    std::function<void()> AnnounceChange;
    // Adds the file transfer items at the end of the pop-up (for any entry but "..", and
    // without a selection).
    std::function<void(QMenu&)> AddTransferItems;
    pid_t LastEditorPid = -1;

private:
    bool ReadyForSnippets();
    // "Edit Text File" for files, then the snippets of the popup's group.
    void AddSnippetItems(int kind);
    // Fill-in and send; false when the dialog was closed without OK.
    bool FillInAndSend(TPC& panel, const TSnippet& snippet);
    const TSnippet* SnippetAt(int group, int snippet) const;

    IPanelOwner& Owner;
    TSnippetSystem& System;
    TFileView& FileView;
    QToolBar& Bar;
};

} // namespace korvane
