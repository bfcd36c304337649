/*
 * Connects the snippet groups to the UI. It builds the snippets toolbar and the File View's pop-up
 * menu, then sends a chosen snippet to the current panel and to every broadcast receiver. Toolbar
 * actions carry an index into SnippetButtonTable, which maps back to (group, snippet). Pop-up
 * actions carry a snippet index within PopupGroupIndex, which is set when the menu is built. Both
 * paths resolve the snippet through SnippetAt, so indices that went stale after a reload give
 * nothing, then run FillInAndSend.
 */
#include "korvane/SnippetRunner.h"

#include "config/UserConfiguration.h"
#include "dialogs/SnippetGroupsDialog.h"
#include "dialogs/SnippetParseDialog.h"
#include "korvane/ConnectionPanel.h"
#include "korvane/FileView.h"
#include "korvane/SnippetRunnerCommand.h"
#include "korvane/SnippetRunnerEditor.h"
#include "snippets/SnippetSystem.h"
#include "ui/Prompts.h"
#include "ui/Text.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace korvane {
namespace {

// "&" doubled: shown literally instead of marking an accelerator.
QString Literal(const std::string& text) {
    // Example: "Copy & Paste" becomes "Copy && Paste", which a menu shows with one ampersand.
    return FromBytes(text).replace("&", "&&");
}

} // namespace

TSnippetRunner::TSnippetRunner(IPanelOwner& owner, TSnippetSystem& system, TFileView& fileView,
                               QToolBar& bar, QObject* parent)
    : QObject(parent), Owner(owner), System(system), FileView(fileView), Bar(bar) {
    // Parented to the File View widget, so it is deleted with that widget.
    Popup_fileview = new QMenu(&fileView);
    Popup_fileview->setObjectName("Popup_fileview");
    Popup_fileview->setToolTipsVisible(true);
    FormSnippetParse = new TFormSnippetParse(Owner.DialogParent());
    FormSnippetGroups = new TFormSnippetGroups(Owner.DialogParent());
    // AnnounceChange is read when the dialog fires, so the main window may set it after
    // construction.
    FormSnippetGroups->AnnounceChange = [this] {
        if (AnnounceChange) AnnounceChange();
    };
    // The default is the editor program beside the executable; the main window may replace
    // EditorProgram.
    EditorProgram = (QCoreApplication::applicationDirPath() + "/pellinor").toStdString();
    // The position is mapped through the tree's viewport to screen coordinates for the pop-up.
    connect(FileView.TV_FileView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) {
                TV_FileViewContextPopup(FileView.TV_FileView->viewport()->mapToGlobal(pos));
            });
}

// Both indices are checked against the current groups, so a tag from a bar built before a reload
// gives nullptr.
const TSnippet* TSnippetRunner::SnippetAt(int group, int snippet) const {
    if (group < 0 || group >= System.Count()) return nullptr;
    const TSnippetGroup& g = *System.Groups[std::size_t(group)];
    if (snippet < 0 || snippet >= g.Count()) return nullptr;
    return g.Snippets[std::size_t(snippet)].get();
}

void TSnippetRunner::RebuildSnippetsBar() {
    // Repaints are off while the bar is emptied and refilled, so it is redrawn once.
    Bar.setUpdatesEnabled(false);
    SnippetButtonTable.clear();
    const QList<QAction*> actions = Bar.actions();
    // Index 0 keeps the first action. Menus are deleted later, so a menu whose action is being
    // handled is not freed underneath it.
    for (qsizetype i = 1; i < actions.size(); ++i) {
        Bar.removeAction(actions[i]);
        if (QMenu* menu = actions[i]->menu()) menu->deleteLater();
    }
    for (int g = 0; g < System.Count(); ++g) {
        const TSnippetGroup& group = *System.Groups[std::size_t(g)];
        if (group.PopupKind != TSnippetGroup::PopupNone) continue;
        auto* menu = new QMenu(Literal(group.Name), &Bar);
        menu->setProperty("tag", g);
        for (int s = 0; s < group.Count(); ++s) {
            // Tags count buttons across all bar groups. Example: group 0 has 2 snippets (tags 0
            // and 1), group 1 is a pop-up group and is skipped, group 2 has 3 snippets (tags 2 to
            // 4); tag 3 maps to (2, 1).
            SnippetButtonTable.emplace_back(g, s);
            const int tag = int(SnippetButtonTable.size()) - 1;
            QAction* button = menu->addAction(Literal(group.Snippets[std::size_t(s)]->Name));
            button->setData(tag);
            connect(button, &QAction::triggered, this,
                    [this, tag] { snippet_button_protoClick(tag); });
        }
        Bar.addAction(menu->menuAction());
        // With InstantPopup, a click on the toolbar button opens the group's menu at once.
        if (auto* tool = qobject_cast<QToolButton*>(Bar.widgetForAction(menu->menuAction())))
            tool->setPopupMode(QToolButton::InstantPopup);
    }
    Bar.setUpdatesEnabled(true);
}

bool TSnippetRunner::ReadyForSnippets() {
    if (Owner.CurrentConnected()) return true;
    TPrompts::Beep();
    TPrompts::Error(Owner.DialogParent(), "Korvane", "Please, connect before executing snippets.");
    return false;
}

bool TSnippetRunner::FillInAndSend(TPC& panel, const TSnippet& snippet) {
    // HasWindow is copied before Snippet is cleared, because the snippet may be freed while the
    // dialog runs.
    const bool hasWindow = snippet.HasWindow;
    FormSnippetParse->Snippet = &snippet;
    FormSnippetParse->BuildFields();
    // The dialog is modal, but a reload from another instance may free the
    // snippet meanwhile: nothing of it is read after this point.
    FormSnippetParse->Snippet = nullptr;
    // The panel may be destroyed during the modal dialog; the QPointer is null after that.
    QPointer<TPC> guard(&panel);
    // Typed values and the snippet's text in the tab's encoding; CONTEXT names as listed.
    FormSnippetParse->HostBytes = [guard](const QString& text) {
        return guard ? guard->HostBytes(text) : std::string();
    };
    if (hasWindow) {
        if (TPrompts::Exec(*FormSnippetParse) != QDialog::Accepted) return false;
    } else {
        // Without a window, the fields are applied directly and nothing is asked.
        FormSnippetParse->ApplyFields();
    }
    if (!guard) return false;
    const std::string text =
        PrepareSnippetCommand(FormSnippetParse->ResultCommand, Owner.Settings().AutoSnippets);
    try {
        // An exception from any send stops the remaining sends and is reported; receivers after
        // the failing one get nothing.
        panel.SendRaw(text); // already the host's bytes
        for (TPC* other : Owner.BroadcastReceivers()) {
            other->SendOrHold(text);
            other->ScrollToBottom();
        }
    } catch (const std::exception& e) {
        Owner.ReportError(QString::fromLocal8Bit(e.what()));
        return false;
    }
    return true;
}

void TSnippetRunner::snippet_button_protoClick(int tag) {
    if (!ReadyForSnippets()) return;
    TPC& panel = *Owner.Current();
    if (panel.IsLocked()) return;
    if (tag < 0 || std::size_t(tag) >= SnippetButtonTable.size()) return;
    const auto [g, s] = SnippetButtonTable[std::size_t(tag)];
    const TSnippet* snippet = SnippetAt(g, s);
    if (!snippet) return;
    // Read before sending, because the snippet may be freed while the dialog runs.
    const bool invalidate = snippet->InvalidateDir;
    QPointer<TPC> guard(&panel);
    // False covers a cancelled dialog, a failed send and a panel destroyed meanwhile; in each case
    // no directory or scroll update follows.
    if (!FillInAndSend(panel, *snippet) || !guard) return;
    if (invalidate) panel.DirectoryChanged();
    panel.ScrollToBottom();
}

// Folders look for a PopupFolders group and files for a PopupFiles group. Other entries, such as
// "..", get no menu.
bool TSnippetRunner::TV_FileViewContextPopup(const QPoint& globalPos) {
    TPC* panel = Owner.Current();
    if (!panel || panel->IsLocked()) return false;
    QTreeWidgetItem* item = FileView.SelectedItem();
    // Without a selection only the transfer items apply (an upload into the folder).
    if (!item && !AddTransferItems) return false;
    const int image = TFileView::ImageOf(item);
    const int kind = image == FileViewKindFolder ? TSnippetGroup::PopupFolders
                     : image == FileViewKindFile ? TSnippetGroup::PopupFiles
                                                 : -1;
    if (item && kind < 0) return false; // the ".." entry
    // Only the first group of the matching kind is used; later groups of the same kind never
    // appear.
    int groupIndex = -1;
    for (int g = 0; g < System.Count() && groupIndex < 0; ++g)
        if (System.Groups[std::size_t(g)]->PopupKind == kind) groupIndex = g;
    if (groupIndex < 0 && !AddTransferItems) return false;

    Popup_fileview->clear();
    // Both values outlive the menu, for popup_protoClick to read when an item is chosen.
    PopupGroupIndex = groupIndex;
    PopupItemName = TFileView::NameOf(item);
    if (groupIndex >= 0) AddSnippetItems(kind);
    if (AddTransferItems) AddTransferItems(*Popup_fileview);
    Popup_fileview->popup(globalPos);
    return true;
}

// TV_FileViewContextPopup has checked that Owner.Current() is non-null and that PopupGroupIndex is
// valid.
void TSnippetRunner::AddSnippetItems(int kind) {
    const TPC* panel = Owner.Current();
    if (kind == TSnippetGroup::PopupFiles) {
        QAction* edit = Popup_fileview->addAction(
            FileView.style()->standardIcon(QStyle::SP_FileIcon), "Edit Text File");
        edit->setData(EditTextFileTag);
        // Pellinor edits over SFTP, which a local shell does not have.
        if (panel->Connection->IsLocalShell()) {
            edit->setEnabled(false);
            edit->setToolTip("Pellinor edits files over SFTP: open the file from an SSH tab.");
        }
        connect(edit, &QAction::triggered, this, [this] { popup_protoClick(EditTextFileTag); });
        Popup_fileview->addSeparator();
    }
    const TSnippetGroup& group = *System.Groups[std::size_t(PopupGroupIndex)];
    for (int s = 0; s < group.Count(); ++s) {
        // Unchanged: an "&" here marks an accelerator.
        QAction* entry = Popup_fileview->addAction(FromBytes(group.Snippets[std::size_t(s)]->Name));
        entry->setData(s);
        connect(entry, &QAction::triggered, this, [this, s] { popup_protoClick(s); });
    }
}

void TSnippetRunner::popup_protoClick(int tag) {
    if (!ReadyForSnippets()) return;
    // -1 means the last pop-up had no snippet group, only transfer items.
    if (PopupGroupIndex == -1) return;
    if (tag == EditTextFileTag) {
        StartEditor();
        return;
    }
    const TSnippet* snippet = SnippetAt(PopupGroupIndex, tag);
    if (!snippet) return;
    TPC& panel = *Owner.Current();
    const TShellText context = PopupContextValue(PopupItemName);
    // A name that ShellQuote refuses shows its reason in the status bar, and nothing is sent.
    if (context.Refused()) {
        Owner.ShowStatusMessage(FromBytes(context.Refusal));
        return;
    }
    // Set before FillInAndSend, so CONTEXT tags receive the quoted name.
    FormSnippetParse->ContextValue = context.Text;
    const bool invalidate = snippet->InvalidateDir;
    QPointer<TPC> guard(&panel);
    if (!FillInAndSend(panel, *snippet) || !guard) return;
    if (invalidate) panel.ExpectDirectoryChange();
    panel.ScrollToBottom();
    // The click happened in the File View, so focus is moved back to the terminal.
    panel.FocusTerminal();
}

// Returns -1 with no current panel or for a local shell. Otherwise it copies connection and
// session data into a hand-over, which BuildEditorStart turns into arguments and standard-input
// secrets.
pid_t TSnippetRunner::StartEditor() {
    if (!Owner.Current()) return -1;
    const TPC& panel = *Owner.Current();
    const TSSHConnection& c = *panel.Connection;
    if (c.IsLocalShell()) return -1;
    TEditorHandOver h;
    h.AuthType = c.AuthType;
    h.Host = c.URL;
    h.CurrentDir = panel.CurrentDir();
    h.FileName = PopupItemName;
    h.CurrentUser = panel.Session().Su().CurrentUser;
    h.Port = c.Port;
    h.CurrentPassword = panel.Session().Su().CurrentPassword;
    h.PrivateKeyFile = c.PrivateKeyFile;
    h.Login = c.Login;
    h.Password = c.Password;
    h.KeyPassword = c.KeyPassword;
    h.ConfigFolder = ConfigFolder;
    h.JumpHosts = panel.JumpHostsText();
    h.Encoding = panel.Session().HostEncoding();
    // Whether it started is not looked at, as with any outside program.
    LastEditorPid = StartEditorProcess(EditorProgram, BuildEditorStart(h));
    return LastEditorPid;
}

void TSnippetRunner::Configuration1Click() {
    FormSnippetGroups->SnippetSystem = &System;
    FormSnippetGroups->SnippetsFile = SnippetsFile;
    FormSnippetGroups->FillGroupTree();
    TPrompts::Exec(*FormSnippetGroups);
    // A save error is reported, but the bar is still rebuilt and the change still announced.
    try {
        System.SaveToFile(SnippetsFile);
    } catch (const std::exception& e) {
        Owner.ReportError(QString::fromLocal8Bit(e.what()));
    }
    RebuildSnippetsBar();
    if (AnnounceChange) AnnounceChange();
}

// Nothing is saved or announced here, since the change came from another instance.
void TSnippetRunner::SnippetsReloaded() {
    RebuildSnippetsBar();
    FormSnippetGroups->RefreshGroupTree();
}

} // namespace korvane
