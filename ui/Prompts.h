// Every modal question, message and standard dialog of both programs goes
// through here, so that tests can answer them instead of blocking on a modal.
#pragma once

#include <QColor>
#include <QFont>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace korvane {

// Plain: a box without an icon.
enum class TPromptKind { Information, Warning, Error, Question, Plain };

struct TMessageRequest {
    QWidget* Parent = nullptr;
    QString Title;
    QString Text;
    TPromptKind Kind = TPromptKind::Information;
    QMessageBox::StandardButtons Buttons = QMessageBox::Ok;
    QMessageBox::StandardButton DefaultButton = QMessageBox::NoButton;
};

// What a standard dialog asks for: "open-file", "open-files" (a QStringList), "save-file",
// "folder", "font",
// "fixed-font", "color", "print-setup".
struct TValueRequest {
    QWidget* Parent = nullptr;
    QString Kind;
    QString Title;
    QVariant Initial; // a file or folder path, a QFont, a QColor
    QString Filter;   // file dialogs
    // Font dialogs: when set, an Apply button hands the current choice over at once.
    std::function<void(const QVariant&)> Apply;
    // Save dialogs: false when an existing file is fine as it is (it is appended to).
    bool AskReplace = true;
};

using TMessageHandler = std::function<QMessageBox::StandardButton(const TMessageRequest&)>;
using TDialogHandler = std::function<int(QDialog&)>; // stands in for QDialog::exec()
using TValueHandler = std::function<std::optional<QVariant>(const TValueRequest&)>;
using TBeepHandler = std::function<void(QWidget*)>; // stands in for the sound

class TPrompts {
public:
    static QMessageBox::StandardButton Message(const TMessageRequest& request);
    static void Information(QWidget* parent, const QString& title, const QString& text);
    static void Error(QWidget* parent, const QString& title, const QString& text);
    // Yes/No question; true for Yes. Closing the box answers No.
    static bool Ask(QWidget* parent, const QString& title, const QString& text,
                    QMessageBox::StandardButton defaultButton = QMessageBox::Yes,
                    TPromptKind kind = TPromptKind::Question);
    // Yes/No/Cancel question without a default button; returns Yes, No or Cancel
    // (closing the box answers Cancel).
    static QMessageBox::StandardButton AskYesNoCancel(QWidget* parent, const QString& title,
                                                      const QString& text);

    // Runs a modal dialog; returns QDialog::Accepted or Rejected.
    static int Exec(QDialog& dialog);

    // Standard dialogs; nullopt when the user cancels.
    static std::optional<QString> OpenFileName(QWidget* parent, const QString& title,
                                               const QString& initial, const QString& filter = {});
    static std::optional<QString> SaveFileName(QWidget* parent, const QString& title,
                                               const QString& initial, const QString& filter = {},
                                               bool askReplace = true);
    static std::optional<QStringList> OpenFileNames(QWidget* parent, const QString& title,
                                                    const QString& initial);
    static std::optional<QString> FolderName(QWidget* parent, const QString& title,
                                             const QString& initial);
    // With apply, the dialog gets an Apply button that calls it with the current font.
    static std::optional<QFont> Font(QWidget* parent, const QFont& initial, bool fixedPitchOnly,
                                     const std::function<void(const QFont&)>& apply = {});
    static std::optional<QColor> Color(QWidget* parent, const QColor& initial);

    // parent is the window that beeps, so that a test can tell which one did.
    static void Beep(QWidget* parent = nullptr);

    // Tests install handlers; an empty handler restores the real dialogs.
    static void SetMessageHandler(TMessageHandler handler);
    static void SetDialogHandler(TDialogHandler handler);
    static void SetValueHandler(TValueHandler handler);
    static void SetBeepHandler(TBeepHandler handler);
    static int BeepCount(); // every beep, answered by a handler or not

private:
    static std::optional<QVariant> Value(const TValueRequest& request);
};

} // namespace korvane
