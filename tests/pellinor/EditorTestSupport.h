// Shared by the editor's widget tests: one offscreen application, and prompts
// that answer from a script and record what was asked.
#pragma once

#include "pellinor/Prompts.h"

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <cstdlib>
#include <deque>
#include <functional>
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

class TScriptedPrompts : public TPrompts {
public:
    std::vector<std::string> Asked; // "beep", "error:T", "info:C:T", "question:T"
    std::deque<TAnswer> Answers;    // for Question; empty answers Cancel
    THostKeyChoice HostKeyAnswer = THostKeyChoice::AcceptOnce;
    std::function<bool(QDialog&)> OnDialog; // fills a dialog; true is OK
    std::function<std::optional<QFont>(const std::function<void(const QFont&)>&)> OnFont;

    void Beep() override { Asked.push_back("beep"); }
    void ErrorBox(QWidget*, const QString& text) override {
        Asked.push_back("error:" + text.toStdString());
    }
    void InformationBox(QWidget*, const QString& caption, const QString& text) override {
        Asked.push_back("info:" + caption.toStdString() + ":" + text.toStdString());
    }
    TAnswer Question(QWidget*, const QString& text, bool, bool) override {
        Asked.push_back("question:" + text.toStdString());
        if (Answers.empty()) return TAnswer::Cancel;
        TAnswer a = Answers.front();
        Answers.pop_front();
        return a;
    }
    THostKeyChoice HostKey(QWidget*, const QString&, int, const QString&, const QString&) override {
        Asked.push_back("hostkey");
        return HostKeyAnswer;
    }
    bool RunDialog(QDialog& dialog) override { return OnDialog ? OnDialog(dialog) : false; }
    std::optional<QFont> ChooseFont(QWidget*, const QFont&,
                                    const std::function<void(const QFont&)>& apply) override {
        return OnFont ? OnFont(apply) : std::nullopt;
    }
    size_t Count(const std::string& entry) const {
        size_t n = 0;
        for (const auto& a : Asked)
            n += a == entry;
        return n;
    }
};

} // namespace korvane::testing
