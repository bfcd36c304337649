// The main window's Edit, Find, Print, capture, Help and "SFTP" commands, the QuickType
// bar and the release of held-back keys.
#include "config/dialogs/SettingsDialog.h"
#include "korvane/ConfirmDialog.h"
#include "korvane/FileTransfer.h"
#include "korvane/FileView.h"
#include "korvane/FindDialog.h"
#include "korvane/HelpAbout.h"
#include "korvane/MainWindow.h"
#include "korvane/QuickTypeBar.h"
#include "terminal/view/TerminalView.h"
#include "ui/Prompts.h"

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

bool Locked(const TPC& panel) {
    return panel.View->Busy || panel.HoldTicks() > 0;
}

QString ClipboardText() {
    return QApplication::clipboard()->text();
}

} // namespace

void TMainForm::SendButtonClick() {
    if (!IsConnected()) {
        ShowNotConnected(this);
        return;
    }
    if (Locked(*CurrentPanel)) return; // the text stays in the box
    const QString text = pnl_quicktype->CmdEdit->text();
    CurrentPanel->SendRaw((text + "\r").toLatin1().toStdString());
    if (text.startsWith("cd ")) {
        CurrentPanel->ListingWanted = true;
        CurrentPanel->HoldTickCount = TPC::HoldTicksAfterCd;
    }
    pnl_quicktype->CmdEdit->clear();
    CurrentPanel->ScrollBar->setValue(0);
}

void TMainForm::LockBufferTimerTimer() {
    if (PendingKeys.empty() || !CurrentPanel || Locked(*CurrentPanel)) return;
    // Held-back keys pass no connection test, no "su" capture and no line tracking.
    std::string keys;
    keys.swap(PendingKeys);
    Guard([&] { CurrentPanel->SendRaw(keys); });
}

void TMainForm::btn_copyClick() {
    if (CurrentPanel) CurrentPanel->View->CopySelection();
}

void TMainForm::btn_pasteClick() {
    if (!CurrentPanel || Locked(*CurrentPanel)) return;
    if (CurrentPanel->View->hasFocus()) {
        if (!IsConnected()) {
            ShowNotConnected(this);
            return;
        }
        QString text = ClipboardText();
        text.replace("\r\n", "\r");
        CurrentPanel->SendRaw(text.toLatin1().toStdString());
        CurrentPanel->ScrollBar->setValue(0);
    } else if (pnl_quicktype->CmdEdit->hasFocus()) {
        pnl_quicktype->CmdEdit->insert(ClipboardText());
    } else if (FileView->Edit_CurrDir->lineEdit()->hasFocus()) {
        FileView->Edit_CurrDir->setEditText(ClipboardText());
    }
}

void TMainForm::CopyAndPaste() {
    if (!CurrentPanel || Locked(*CurrentPanel)) return;
    CurrentPanel->View->CopySelection();
    if (!IsConnected()) {
        ShowNotConnected(this);
        return;
    }
    CurrentPanel->SendRaw(ClipboardText().toLatin1().toStdString());
    CurrentPanel->ScrollBar->setValue(0);
}

void TMainForm::btn_select_allClick() {
    if (CurrentPanel) CurrentPanel->View->SelectAll();
}

void TMainForm::FD1Find() {
    if (CurrentPanel) CurrentPanel->View->SearchText(FD1->FindText(), FD1->Down());
}

void TMainForm::btn_FindNextClick() {
    if (!FD1->FindText().isEmpty()) FD1Find();
}

void TMainForm::btn_logClick() {
    if (!CurrentPanel) {
        ShowNotConnected(this);
        Bars.btn_log->setChecked(false);
        return;
    }
    if (CurrentPanel->CaptureOn) {
        CurrentPanel->CaptureOn = false;
        Bars.btn_log->setChecked(false);
        return;
    }
    auto file =
        TPrompts::SaveFileName(this, "Save Log to...", {}, "Log files (*.log);;All files (*)");
    if (file && !file->isEmpty()) {
        QString path = *file;
        if (QFileInfo(path).suffix().isEmpty()) path += ".log"; // the default extension
        CurrentPanel->CaptureFile = path.toStdString();
        CurrentPanel->CaptureOn = true;
        Bars.btn_log->setChecked(true);
    } else {
        CurrentPanel->CaptureOn = false;
        Bars.btn_log->setChecked(false);
    }
}

void TMainForm::PrintRows(bool all) {
    if (!CurrentPanel) return;
    const QFont font(QString::fromStdString(Configuration->FontName), Configuration->FontSize);
    QPrinter& printer = *Printer;
    const bool printed = all ? CurrentPanel->View->PrintAll(printer, windowTitle(), font)
                             : CurrentPanel->View->PrintVisible(printer, windowTitle(), font);
    if (!printed) ReportError("The printer could not be opened.");
}

void TMainForm::btn_print_setupClick() {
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
    if (!CurrentPanel) return;
    const TSSHConnection& c = *CurrentPanel->Connection;
    const std::string& login = c.Login.empty() ? CurrentPanel->Su.CurrentUser : c.Login;
    const QUrl url =
        FileTransferUrl(QString::fromStdString(login), QString::fromStdString(c.URL), c.Port,
                        c.Protocol, QString::fromStdString(CurrentPanel->CurrentDir));
    OpenWithDesktop(this, url, "sftp:// addresses");
}

} // namespace korvane

namespace korvane {

void TMainForm::ShowTerminalPopup(const QPoint& globalPos) {
    Bars.TerminalPopup->popup(globalPos);
}

} // namespace korvane
