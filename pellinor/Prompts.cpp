/*
 * Shows each prompt as a Qt message box or dialog run modally with exec, and turns the button
 * pressed into the editor's own answer types, so callers never see Qt's button codes or dialog
 * results.
 */
#include "pellinor/Prompts.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QMessageBox>
#include <QPushButton>

namespace korvane {

void TDialogPrompts::Beep() {
    QApplication::beep();
}

void TDialogPrompts::ErrorBox(QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, QStringLiteral("Error"), text, QMessageBox::Ok);
}

void TDialogPrompts::InformationBox(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox::information(parent, caption, text, QMessageBox::Ok);
}

TAnswer TDialogPrompts::Question(QWidget* parent, const QString& text, bool withCancel,
                                 bool asError) {
    QMessageBox box(asError ? QMessageBox::Critical : QMessageBox::Question,
                    asError ? QStringLiteral("Error") : QStringLiteral("Confirm"), text,
                    QMessageBox::Yes | QMessageBox::No |
                        (withCancel ? QMessageBox::Cancel : QMessageBox::NoButton),
                    parent);
    // Escape and the window's close button give Cancel when that button is shown, otherwise No.
    box.setEscapeButton(withCancel ? QMessageBox::Cancel : QMessageBox::No);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return TAnswer::Yes;
    case QMessageBox::No:
        return TAnswer::No;
    // Any other result of exec ends up as Cancel, or as No when the box has no Cancel button, so
    // the caller only ever sees the answers it offered.
    default:
        return withCancel ? TAnswer::Cancel : TAnswer::No;
    }
}

THostKeyChoice TDialogPrompts::HostKey(QWidget* parent, const QString& host, int port,
                                       const QString& keyType, const QString& fingerprint) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Unknown host key"),
                    QStringLiteral("The host %1, port %2, is not known.\n\nKey type: %3\n"
                                   "Fingerprint: %4\n\nConnect anyway?")
                        .arg(host)
                        .arg(port)
                        .arg(keyType, fingerprint),
                    QMessageBox::NoButton, parent);
    QPushButton* remember =
        box.addButton(QStringLiteral("Accept and remember"), QMessageBox::AcceptRole);
    QPushButton* once = box.addButton(QStringLiteral("Accept once"), QMessageBox::AcceptRole);
    QPushButton* refuse = box.addButton(QStringLiteral("Refuse"), QMessageBox::RejectRole);
    // Refuse is both the default and the escape button, so pressing Enter or Escape without a real
    // choice never accepts the key.
    box.setDefaultButton(refuse);
    box.setEscapeButton(refuse);
    box.exec();
    // Both accept buttons share AcceptRole, so exec's result cannot tell them apart; the clicked
    // button's pointer is compared instead.
    if (box.clickedButton() == remember) return THostKeyChoice::AcceptAndRemember;
    if (box.clickedButton() == once) return THostKeyChoice::AcceptOnce;
    return THostKeyChoice::Refuse;
}

bool TDialogPrompts::RunDialog(QDialog& dialog) {
    return dialog.exec() == QDialog::Accepted;
}

std::optional<QFont> TDialogPrompts::ChooseFont(QWidget* parent, const QFont& initial,
                                                const std::function<void(const QFont&)>& apply) {
    QFontDialog dialog(initial, parent);
    // The platform dialog has no Apply button; Qt's own one gets one added.
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    // When Qt's dialog has no button box to find, no Apply button is added and the dialog still
    // works with OK and Cancel.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
        QPushButton* applyButton = buttons->addButton(QDialogButtonBox::Apply);
        // The lambda holds dialog and apply by reference; the connection has the dialog as its
        // context, so it is gone before the function returns.
        QObject::connect(applyButton, &QPushButton::clicked, &dialog,
                         [&dialog, &apply] { apply(dialog.currentFont()); });
    }
    // Cancel returns nullopt but does not undo fonts already handed to apply.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.selectedFont();
}

} // namespace korvane
