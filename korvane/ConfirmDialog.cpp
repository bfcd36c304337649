/*
 * Shows a Yes/No question box with a hand-placed "Don't ask me again" box and returns both
 * answers; ShowNotConnected beeps and then shows the fixed error.
 */
#include "korvane/ConfirmDialog.h"

#include "ui/Prompts.h"

#include <QCheckBox>
#include <QMessageBox>

namespace korvane {
namespace {

constexpr int DialogHeight = 150;
constexpr int BoxLeft = 8, BoxTop = 100, BoxWidth = 150;

} // namespace

TConfirmAnswer AskWithDontAsk(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setMinimumHeight(DialogHeight);
    // Placed by hand like the original rather than in the box's own layout row.
    auto* dontAsk = new QCheckBox("Don't ask me again", &box);
    dontAsk->setObjectName("DontAskAgain");
    // Only the height comes from the check box's size hint; its left, top and width are fixed.
    dontAsk->setGeometry(BoxLeft, BoxTop, BoxWidth, dontAsk->sizeHint().height());
    box.setCheckBox(dontAsk);
    int answer = TPrompts::Exec(box);
    // Any answer but Yes, including closing the box, counts as No; the check box state is returned
    // in every case.
    return {answer == QMessageBox::Yes, dontAsk->isChecked()};
}

void ShowNotConnected(QWidget* parent) {
    TPrompts::Beep();
    TPrompts::Error(parent, "Korvane", "You are not connected.");
}

} // namespace korvane
