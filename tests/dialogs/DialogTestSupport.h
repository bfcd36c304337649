// Answers the program's prompts from a script and records what was asked.
#pragma once

#include "ui/Prompts.h"

#include <QDialog>
#include <QTemporaryDir>
#include <deque>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace korvane::test {

// Installs itself as the global message, dialog and value handler of TPrompts on construction and
// removes them on destruction, so only one should exist at a time and it must outlive every prompt
// the test triggers.
class TScriptedPrompts {
public:
    // Each modal dialog run takes the next script; it returns the dialog's result.
    std::deque<std::function<int(QDialog&)>> Dialogs;
    // Every message request, in arrival order.
    std::vector<TMessageRequest> Messages;
    // Returned for every message, whatever its buttons.
    QMessageBox::StandardButton Answer = QMessageBox::Ok;
    std::function<std::optional<QVariant>(const TValueRequest&)> Values;

    TScriptedPrompts() {
        TPrompts::SetMessageHandler([this](const TMessageRequest& r) {
            Messages.push_back(r);
            return Answer;
        });
        TPrompts::SetDialogHandler([this](QDialog& dialog) {
            if (Dialogs.empty()) {
                ADD_FAILURE() << "unexpected dialog " << dialog.windowTitle().toStdString();
                return int(QDialog::Rejected);
            }
            // The script is taken off the queue before it runs, so a dialog it opens in turn gets
            // the next script.
            auto script = std::move(Dialogs.front());
            Dialogs.pop_front();
            // Each scripted run starts from Rejected, whatever an earlier run of the same dialog
            // left.
            dialog.setResult(QDialog::Rejected);
            return script(dialog);
        });
        TPrompts::SetValueHandler([this](const TValueRequest& r) -> std::optional<QVariant> {
            // Without a Values script, any file or value chooser fails the test and counts as
            // cancelled.
            if (!Values) {
                ADD_FAILURE() << "unexpected standard dialog " << r.Kind.toStdString();
                return std::nullopt;
            }
            return Values(r);
        });
    }
    ~TScriptedPrompts() {
        // Leftover scripts mean the code under test showed fewer dialogs than expected.
        EXPECT_TRUE(Dialogs.empty()) << Dialogs.size() << " scripted dialogs were not shown";
        TPrompts::SetMessageHandler({});
        TPrompts::SetDialogHandler({});
        TPrompts::SetValueHandler({});
    }

    QStringList MessageTexts() const {
        QStringList texts;
        for (const auto& m : Messages)
            texts << m.Text;
        return texts;
    }
};

inline std::string ReadFile(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteFile(const QString& path, const std::string& text) {
    std::ofstream(path.toStdString(), std::ios::binary) << text;
}

} // namespace korvane::test
