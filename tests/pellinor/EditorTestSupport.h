// Shared by the editor's widget tests: one offscreen application, and prompts
// that answer from a script and record what was asked.
#pragma once

#include "ui/HostKeyDialog.h"
#include "ui/Prompts.h"

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QPushButton>
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace korvane::testing {

// The peers read KORVANE_SOURCE_DIR; the build's own folders stand in when it is unset.
inline void EnsureTestEnvironment() {
#ifdef KORVANE_BUILT_SOURCE_DIR
    ::setenv("KORVANE_SOURCE_DIR", KORVANE_BUILT_SOURCE_DIR, 0);
    ::setenv("KORVANE_BINARY_DIR", KORVANE_BUILT_BINARY_DIR, 0);
#endif
}

inline QApplication& App() {
    EnsureTestEnvironment();
    static int argc = 1;
    static char name[] = "editor-test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing Qt down among other statics at exit crashes.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// The one fixed-pitch font of a fresh machine.
inline QString PinnedFace() {
    return QStringLiteral("DejaVu Sans Mono");
}

// A box as the user sees it apart from its text: "caption|icon|buttons".
inline std::string BoxShape(const TMessageRequest& r) {
    static const char* const icons[] = {"information", "warning", "error", "question"};
    std::string shape = r.Title.toStdString() + "|" + icons[int(r.Kind)] + "|";
    const std::pair<QMessageBox::StandardButton, const char*> buttons[] = {
        {QMessageBox::Ok, "OK"},
        {QMessageBox::Yes, "Yes"},
        {QMessageBox::No, "No"},
        {QMessageBox::Cancel, "Cancel"}};
    for (const auto& [button, name] : buttons)
        if (r.Buttons & button) shape += std::string(name) + " ";
    shape.pop_back();
    return shape;
}

// Answers the editor's prompts through the prompt handlers and records what
// was asked. Several editors may be open at once: each one's prompts answer
// the window given to Answer(); a lone instance answers every window.
class TScriptedPrompts {
public:
    std::vector<std::string> Asked;        // "beep", "error:T", "info:C:T", "question:T", "hostkey"
    std::vector<TMessageRequest> Messages; // every box as it was asked
    std::deque<QMessageBox::StandardButton> Answers; // for questions; empty answers Cancel
    THostKeyAnswer HostKeyAnswer = THostKeyAnswer::AcceptOnce;
    std::function<bool(QDialog&)> OnDialog; // fills a dialog; true is OK
    std::function<std::optional<QFont>(const std::function<void(const QFont&)>&)> OnFont;

    TScriptedPrompts() {
        if (Live().empty()) Install();
        Live().push_back(this);
    }
    ~TScriptedPrompts() {
        std::erase(Live(), this);
        if (Live().empty()) Uninstall();
    }
    TScriptedPrompts(const TScriptedPrompts&) = delete;
    TScriptedPrompts& operator=(const TScriptedPrompts&) = delete;

    void Answer(QWidget* window) { Window = window; }

    size_t Count(const std::string& entry) const {
        size_t n = 0;
        for (const auto& a : Asked)
            n += a == entry;
        return n;
    }

private:
    QWidget* Window = nullptr;

    static std::vector<TScriptedPrompts*>& Live() {
        static std::vector<TScriptedPrompts*> live;
        return live;
    }
    static TScriptedPrompts* For(QWidget* widget) {
        QWidget* window = widget ? widget->window() : nullptr;
        for (TScriptedPrompts* p : Live())
            if (window && p->Window == window) return p;
        if (Live().size() == 1) return Live().front();
        ADD_FAILURE() << "a prompt from a window no script answers";
        return nullptr;
    }

    static void Install() {
        TPrompts::SetBeepHandler([](QWidget* parent) {
            if (auto* p = For(parent)) p->Asked.push_back("beep");
        });
        TPrompts::SetMessageHandler([](const TMessageRequest& r) {
            TScriptedPrompts* p = For(r.Parent);
            if (!p) return QMessageBox::Cancel;
            p->Messages.push_back(r);
            const std::string text = r.Text.toStdString();
            if (r.Buttons & QMessageBox::Yes) {
                p->Asked.push_back("question:" + text);
                if (p->Answers.empty()) return QMessageBox::Cancel;
                const QMessageBox::StandardButton a = p->Answers.front();
                p->Answers.pop_front();
                return a;
            }
            if (r.Kind == TPromptKind::Error)
                p->Asked.push_back("error:" + text);
            else
                p->Asked.push_back("info:" + r.Title.toStdString() + ":" + text);
            return QMessageBox::Ok;
        });
        TPrompts::SetDialogHandler([](QDialog& dialog) {
            TScriptedPrompts* p = For(dialog.parentWidget());
            if (!p) return int(QDialog::Rejected);
            if (auto* hostKey = qobject_cast<THostKeyDialog*>(&dialog)) {
                p->Asked.push_back("hostkey");
                switch (p->HostKeyAnswer) {
                case THostKeyAnswer::AcceptOnce:
                    hostKey->AcceptOnceButton->click();
                    break;
                case THostKeyAnswer::AcceptAndRemember:
                    hostKey->RememberButton->click();
                    break;
                default:
                    hostKey->RefuseButton->click();
                }
                return hostKey->result();
            }
            return int(p->OnDialog && p->OnDialog(dialog) ? QDialog::Accepted : QDialog::Rejected);
        });
        TPrompts::SetValueHandler([](const TValueRequest& r) -> std::optional<QVariant> {
            TScriptedPrompts* p = For(r.Parent);
            if (!p || r.Kind != "font" || !p->OnFont) return std::nullopt;
            const auto apply = [&r](const QFont& font) {
                if (r.Apply) r.Apply(font);
            };
            const std::optional<QFont> font = p->OnFont(apply);
            return font ? std::optional<QVariant>(*font) : std::nullopt;
        });
    }
    static void Uninstall() {
        TPrompts::SetBeepHandler({});
        TPrompts::SetMessageHandler({});
        TPrompts::SetDialogHandler({});
        TPrompts::SetValueHandler({});
    }
};

} // namespace korvane::testing
