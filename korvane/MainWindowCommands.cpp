// The main window's Edit, Find, Print, capture, Help and "SFTP" commands, the QuickType
// bar and the release of held-back keys.
#include "config/AtomicFile.h"
#include "dialogs/SettingsDialog.h"
#include "korvane/ConfirmDialog.h"
#include "korvane/ConnectionPanel.h"
#include "korvane/FileTransfer.h"
#include "korvane/FileView.h"
#include "korvane/FindDialog.h"
#include "korvane/HelpAbout.h"
#include "korvane/MainWindow.h"
#include "korvane/QuickTypeBar.h"
#include "ui/Prompts.h"
#include "ui/Text.h"
#include "view/TerminalView.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPushButton>

namespace korvane {
namespace {

// Routes the main window's toolbar and menu commands to the current terminal panel (CurrentPanel),
// and handles the QuickType bar and the held-key timer. Handlers that need a pane return early
// when there is none. Those that send input also check IsConnected and the panel's lock, and reach
// broadcast receivers through ToReceivers or SendPaste. LockBufferTimerTimer runs on a timer: it
// first releases what each panel holds back, then flushes PendingKeys once the current panel is
// unlocked. Capture, scrollback saving and printing work on the panel's session and its searched
// view, finishing a reflow before whole rows are read.
QString ClipboardText() {
    return QApplication::clipboard()->text();
}

} // namespace

// The current panel gets the line through SendText, while each broadcast receiver gets host bytes
// through SendOrHold, so a receiver that is busy keeps them for later.
void TMainForm::SendButtonClick() {
    if (!IsConnected()) {
        ShowNotConnected(this);
        return;
    }
    if (CurrentPanel->IsLocked()) return; // the text stays in the box
    const QString text = pnl_quicktype->CmdEdit->text();
    CurrentPanel->SendText(text + "\r");
    // Only a line that begins with "cd " and a space counts: "cd /tmp" marks a directory change,
    // but a bare "cd" does not.
    if (text.startsWith("cd ")) CurrentPanel->ExpectDirectoryChange();
    ToReceivers([&](TPC& panel) {
        panel.SendOrHold(panel.HostBytes(text + "\r"));
        if (text.startsWith("cd ")) panel.ExpectDirectoryChange();
    });
    // The box is cleared only after the current panel and every receiver have been sent the line.
    pnl_quicktype->CmdEdit->clear();
    CurrentPanel->ScrollToBottom();
}

// Null slots in Connections.Items are skipped, and each panel's release runs in its own Guard
// call.
void TMainForm::LockBufferTimerTimer() {
    for (TPC* panel : Connections.Items)
        if (panel) Guard([&] { panel->ReleaseHeld(); });
    // While there is no current panel, or it is locked, PendingKeys stays filled and the next tick
    // tries again.
    if (PendingKeys.empty() || !CurrentPanel || CurrentPanel->IsLocked()) return;
    // Held-back keys pass no connection test, no "su" capture and no line tracking.
    std::string keys;
    // Swapping empties PendingKeys before the send, so keys that arrive later queue up fresh, and
    // a send that fails is not repeated.
    keys.swap(PendingKeys);
    Guard([&] { CurrentPanel->SendRaw(keys); });
}

void TMainForm::btn_copyClick() {
    if (CurrentPanel) CurrentPanel->CopySelection();
}

// The paste goes to whichever widget has focus. In the terminal it is sent, in the QuickType box
// it is inserted at the cursor, and in the directory field it replaces the whole text. With none
// of these focused, nothing happens.
void TMainForm::btn_pasteClick() {
    if (!CurrentPanel || CurrentPanel->IsLocked()) return;
    if (CurrentPanel->TerminalHasFocus()) {
        if (!IsConnected()) {
            ShowNotConnected(this);
            return;
        }
        const QString text = ClipboardText();
        CurrentPanel->SendPaste(text, true); // and to the broadcast receivers
        CurrentPanel->ScrollToBottom();
    } else if (pnl_quicktype->CmdEdit->hasFocus()) {
        pnl_quicktype->CmdEdit->insert(ClipboardText());
    } else if (FileView->Edit_CurrDir->lineEdit()->hasFocus()) {
        FileView->Edit_CurrDir->setEditText(ClipboardText());
    }
}

void TMainForm::CopyAndPaste() {
    if (!CurrentPanel || CurrentPanel->IsLocked()) return;
    // The copy is made before the connection check, so it happens even when nothing is connected.
    CurrentPanel->CopySelection();
    if (!IsConnected()) {
        ShowNotConnected(this);
        return;
    }
    const QString text = ClipboardText();
    CurrentPanel->SendPaste(text, false); // and to the broadcast receivers
    CurrentPanel->ScrollToBottom();
}

void TMainForm::btn_select_allClick() {
    if (CurrentPanel) CurrentPanel->SelectAll();
}

void TMainForm::FD1Find() {
    if (CurrentPanel) CurrentPanel->SearchText(FD1->Query(), FD1->Down());
}

void TMainForm::btn_FindNextClick() {
    // With an empty search text, Find Next does nothing rather than open a search.
    if (!FD1->FindText().isEmpty()) FD1Find();
}

// The button's check state is set in every branch, so it always follows whether the session is
// capturing.
void TMainForm::btn_logClick() {
    if (!CurrentPanel) {
        ShowNotConnected(this);
        Bars.btn_log->setChecked(false);
        return;
    }
    TTerminalSession& session = CurrentPanel->Session();
    if (session.CaptureOn()) {
        session.StopCapture();
        Bars.btn_log->setChecked(false);
        return;
    }
    // An existing log is appended to, so there is nothing to replace.
    auto file = TPrompts::SaveFileName(this, "Save Log to...", {},
                                       "Log files (*.log);;All files (*)", false);
    // A cancelled dialog or an empty name ends any capture and unchecks the button.
    if (file && !file->isEmpty()) {
        QString path = *file;
        // For example, "session" becomes "session.log", while "run.txt" is kept as it is.
        if (QFileInfo(path).suffix().isEmpty()) path += ".log"; // the default extension
        session.StartCapture(path.toStdString());
        Bars.btn_log->setChecked(true);
    } else {
        session.StopCapture();
        Bars.btn_log->setChecked(false);
    }
}

// The text as Copy forms it, in UTF-8, or with its colours as ANSI text (.ans) or an HTML
// page (.html, .htm); a failed write leaves an existing file as it was.
void TMainForm::SaveScrollbackClick() {
    if (!CurrentPanel) {
        ShowNotConnected(this);
        return;
    }
    auto file = TPrompts::SaveFileName(
        this, "Save Scrollback", {},
        "Text files (*.txt);;ANSI text with colours (*.ans);;HTML pages (*.html *.htm);;"
        "All files (*)");
    if (!file || file->isEmpty()) return;
    QString path = *file;
    // The suffix is read before ".txt" is added and compared in lower case. "notes" is saved as
    // "notes.txt" in plain text, "Page.HTML" is saved as HTML, and any other suffix, such as
    // ".log", gets plain text.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix.isEmpty()) path += ".txt";
    CurrentPanel->Session().FinishReflow(); // old lines a resize left cut, whole again
    const TTerminalView& view = *CurrentPanel->SearchedView();
    const std::string content = suffix == "ans" ? view.AllAnsi()
                                : suffix == "html" || suffix == "htm"
                                    ? view.AllHtml(windowTitle().toStdString())
                                    : view.AllText().toUtf8().toStdString();
    try {
        WriteFileAtomically(path.toStdString(), content);
    } catch (const TFileError& e) {
        ReportError("The scrollback was not saved: " + QString::fromLocal8Bit(e.what()));
    }
}

void TMainForm::PrintRows(bool all) {
    if (!CurrentPanel) return;
    // Only printing all rows needs the reflow finished; the other path prints what the view shows.
    if (all) CurrentPanel->Session().FinishReflow();
    const QFont font(QString::fromStdString(Configuration->FontName), Configuration->FontSize);
    QPrinter& printer = *Printer;
    const bool printed = CurrentPanel->PrintRows(all, printer, windowTitle(), font);
    if (!printed) ReportError("The printer could not be opened.");
}

void TMainForm::btn_print_setupClick() {
    // The dialog edits the same Printer object that PrintRows prints with.
    QPageSetupDialog dialog(Printer.get(), this);
    TPrompts::Exec(dialog);
}

void TMainForm::btn_show_settingsClick() {
    FormSettings->Execute(*Configuration, SettingsPath());
}

void TMainForm::btn_help_topicsClick() {
    OpenWithDesktop(this, QUrl::fromLocalFile(HelpPagePath()), "the help page");
}

void TMainForm::dxBarLargeButton12Click() {
    // A local shell has no remote address, so the command does nothing for it.
    if (!CurrentPanel || CurrentPanel->Connection->IsLocalShell()) return;
    const TSSHConnection& c = *CurrentPanel->Connection;
    // When the record has no login, the user last tracked by the session's su handling is used.
    const std::string& login = c.Login.empty() ? CurrentPanel->Session().Su().CurrentUser : c.Login;
    const QUrl url = FileTransferUrl(QString::fromStdString(login), QString::fromStdString(c.URL),
                                     c.Port, c.Protocol, CurrentPanel->CurrentDir());
    OpenWithDesktop(this, url, "sftp:// addresses");
}

} // namespace korvane

namespace korvane {

void TMainForm::ShowTerminalPopup(const QPoint& globalPos) {
    // The two output items are enabled only when the view reports that the popup was opened on
    // command output.
    const bool output = CurrentPanel && CurrentPanel->SearchedView() &&
                        CurrentPanel->SearchedView()->PopupOnCommandOutput();
    Bars.SelectOutput1->setEnabled(output);
    Bars.CopyOutput1->setEnabled(output);
    Bars.TerminalPopup->popup(globalPos);
}

} // namespace korvane
