/*
 * Routes every message box, modal dialog, standard dialog and beep through process-wide handler
 * slots: when a slot holds a handler the request goes to it and no real dialog opens, and when the
 * slot is empty the real Qt dialog runs. Value is the single dispatch point for the standard
 * dialogs, keyed by the request's Kind string; the typed helpers build a TValueRequest and turn
 * the returned QVariant back into their own type. Because the slots are file-scope globals, one
 * installed handler answers every caller until it is replaced with an empty one.
 */
#include "ui/Prompts.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QPushButton>

namespace korvane {
namespace {

// The handler slots; an empty std::function means the real dialog or sound is used.
TMessageHandler g_message;
TDialogHandler g_dialog;
TValueHandler g_value;
TBeepHandler g_beep;
// Counts every Beep call, whether a handler or the real sound answered it.
int g_beeps = 0;

QMessageBox::Icon IconOf(TPromptKind kind) {
    switch (kind) {
    case TPromptKind::Information:
        return QMessageBox::Information;
    case TPromptKind::Warning:
        return QMessageBox::Warning;
    case TPromptKind::Error:
        return QMessageBox::Critical;
    case TPromptKind::Question:
        return QMessageBox::Question;
    case TPromptKind::Plain:
        return QMessageBox::NoIcon;
    }
    // Reached only for a value outside the enumerators.
    return QMessageBox::NoIcon;
}

// As QFontDialog::getFont, plus the Apply button when the request has one.
std::optional<QVariant> RunFontDialog(const TValueRequest& r) {
    QFontDialog dialog(r.Parent);
    QFontDialog::FontDialogOptions options;
    // fixed-font limits the list to monospaced fonts.
    if (r.Kind == "fixed-font") options |= QFontDialog::MonospacedFonts;
    // The platform dialog has no Apply button; Qt's own one gets one added.
    if (r.Apply) options |= QFontDialog::DontUseNativeDialog;
    dialog.setOptions(options);
    dialog.setCurrentFont(r.Initial.value<QFont>());
    if (!r.Title.isEmpty()) dialog.setWindowTitle(r.Title);
    if (r.Apply) {
        // The Apply button is added only if the dialog has a QDialogButtonBox; without one the
        // dialog runs without Apply.
        if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
            QPushButton* apply = buttons->addButton(QDialogButtonBox::Apply);
            QObject::connect(apply, &QPushButton::clicked, &dialog,
                             [&dialog, &r] { r.Apply(dialog.currentFont()); });
        }
    }
    // Cancelling gives nullopt, as the other standard dialogs do.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return QVariant(dialog.selectedFont());
}

} // namespace

QMessageBox::StandardButton TPrompts::Message(const TMessageRequest& r) {
    // A handler's answer is returned as it is and no box is built.
    if (g_message) return g_message(r);
    QMessageBox box(IconOf(r.Kind), r.Title, r.Text, r.Buttons, r.Parent);
    // With NoButton, QMessageBox keeps its own choice of default.
    if (r.DefaultButton != QMessageBox::NoButton) box.setDefaultButton(r.DefaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void TPrompts::Information(QWidget* parent, const QString& title, const QString& text) {
    Message({parent, title, text, TPromptKind::Information, QMessageBox::Ok, QMessageBox::Ok});
}

void TPrompts::Error(QWidget* parent, const QString& title, const QString& text) {
    Message({parent, title, text, TPromptKind::Error, QMessageBox::Ok, QMessageBox::Ok});
}

bool TPrompts::Ask(QWidget* parent, const QString& title, const QString& text,
                   QMessageBox::StandardButton defaultButton, TPromptKind kind) {
    // No and closing the box both give false; only Yes gives true.
    return Message({parent, title, text, kind, QMessageBox::Yes | QMessageBox::No,
                    defaultButton}) == QMessageBox::Yes;
}

QMessageBox::StandardButton TPrompts::AskYesNoCancel(QWidget* parent, const QString& title,
                                                     const QString& text) {
    const QMessageBox::StandardButton answer =
        Message({parent, title, text, TPromptKind::Question,
                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::NoButton});
    // Every answer other than Yes or No is folded into Cancel, so callers see only these three
    // values.
    return answer == QMessageBox::Yes || answer == QMessageBox::No ? answer : QMessageBox::Cancel;
}

int TPrompts::Exec(QDialog& dialog) {
    // The handler replaces exec() entirely and its return value counts as the dialog's result.
    if (g_dialog) return g_dialog(dialog);
    return dialog.exec();
}

std::optional<QVariant> TPrompts::Value(const TValueRequest& r) {
    if (g_value) return g_value(r);
    // Kinds not matched below fall through to nullopt.
    if (r.Kind == "open-file") {
        QString f = QFileDialog::getOpenFileName(r.Parent, r.Title, r.Initial.toString(), r.Filter);
        // The file dialogs return an empty string on cancel, which becomes nullopt.
        return f.isEmpty() ? std::nullopt : std::optional<QVariant>(f);
    }
    if (r.Kind == "open-files") {
        const QStringList files =
            QFileDialog::getOpenFileNames(r.Parent, r.Title, r.Initial.toString(), r.Filter);
        return files.isEmpty() ? std::nullopt : std::optional<QVariant>(files);
    }
    if (r.Kind == "folder") {
        const QString folder =
            QFileDialog::getExistingDirectory(r.Parent, r.Title, r.Initial.toString());
        return folder.isEmpty() ? std::nullopt : std::optional<QVariant>(folder);
    }
    if (r.Kind == "save-file") {
        // With AskReplace false, DontConfirmOverwrite keeps the dialog from asking about an
        // existing file.
        const QFileDialog::Options options =
            r.AskReplace ? QFileDialog::Options() : QFileDialog::DontConfirmOverwrite;
        QString f = QFileDialog::getSaveFileName(r.Parent, r.Title, r.Initial.toString(), r.Filter,
                                                 nullptr, options);
        return f.isEmpty() ? std::nullopt : std::optional<QVariant>(f);
    }
    if (r.Kind == "font" || r.Kind == "fixed-font") return RunFontDialog(r);
    if (r.Kind == "color") {
        QColor c = QColorDialog::getColor(r.Initial.value<QColor>(), r.Parent, r.Title);
        // QColorDialog returns an invalid colour on cancel.
        return c.isValid() ? std::optional<QVariant>(c) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> TPrompts::OpenFileName(QWidget* parent, const QString& title,
                                              const QString& initial, const QString& filter) {
    // Aggregate order is Parent, Kind, Title, Initial, Filter, Apply; the empty Apply means no
    // Apply button.
    auto v = Value({parent, "open-file", title, initial, filter, {}});
    return v ? std::optional<QString>(v->toString()) : std::nullopt;
}

std::optional<QStringList> TPrompts::OpenFileNames(QWidget* parent, const QString& title,
                                                   const QString& initial) {
    auto v = Value({parent, "open-files", title, initial, {}, {}});
    return v ? std::optional<QStringList>(v->toStringList()) : std::nullopt;
}

std::optional<QString> TPrompts::FolderName(QWidget* parent, const QString& title,
                                            const QString& initial) {
    auto v = Value({parent, "folder", title, initial, {}, {}});
    return v ? std::optional<QString>(v->toString()) : std::nullopt;
}

std::optional<QString> TPrompts::SaveFileName(QWidget* parent, const QString& title,
                                              const QString& initial, const QString& filter,
                                              bool askReplace) {
    // The seventh field is AskReplace, which the other helpers leave at true.
    auto v = Value({parent, "save-file", title, initial, filter, {}, askReplace});
    return v ? std::optional<QString>(v->toString()) : std::nullopt;
}

std::optional<QFont> TPrompts::Font(QWidget* parent, const QFont& initial, bool fixedPitchOnly,
                                    const std::function<void(const QFont&)>& apply) {
    std::function<void(const QVariant&)> applyValue;
    // Wraps the QFont callback for the QVariant-based request; the reference to apply stays valid
    // because Value returns before Font does.
    if (apply) applyValue = [&apply](const QVariant& font) { apply(font.value<QFont>()); };
    // The empty title leaves the font dialog its own title.
    auto v = Value({parent, fixedPitchOnly ? "fixed-font" : "font", {}, initial, {}, applyValue});
    return v ? std::optional<QFont>(v->value<QFont>()) : std::nullopt;
}

std::optional<QColor> TPrompts::Color(QWidget* parent, const QColor& initial) {
    auto v = Value({parent, "color", {}, initial, {}, {}});
    return v ? std::optional<QColor>(v->value<QColor>()) : std::nullopt;
}

void TPrompts::Beep(QWidget* parent) {
    // Counted before dispatch, so BeepCount also includes beeps a handler answered.
    ++g_beeps;
    if (g_beep)
        g_beep(parent);
    else
        QApplication::beep();
}

void TPrompts::SetMessageHandler(TMessageHandler handler) {
    // Passing an empty handler clears the slot and brings the real message box back.
    g_message = std::move(handler);
}
void TPrompts::SetDialogHandler(TDialogHandler handler) {
    g_dialog = std::move(handler);
}
void TPrompts::SetValueHandler(TValueHandler handler) {
    g_value = std::move(handler);
}
void TPrompts::SetBeepHandler(TBeepHandler handler) {
    g_beep = std::move(handler);
}
int TPrompts::BeepCount() {
    return g_beeps;
}

} // namespace korvane
