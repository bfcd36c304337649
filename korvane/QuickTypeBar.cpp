/*
 * A horizontal bar of a label, a line edit and a Send button; Enter in the edit clicks Send, and
 * an event filter on the edit takes over the middle button so it pastes the clipboard instead of
 * the X selection.
 */
#include "korvane/QuickTypeBar.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

namespace korvane {

TQuickTypeBar::TQuickTypeBar(QWidget* parent)
    : QWidget(parent), Label(new QLabel("Command:", this)), CmdEdit(new QLineEdit(this)),
      SendButton(new QPushButton("Send", this)) {
    setObjectName("pnl_quicktype");
    CmdEdit->setObjectName("CmdEdit");
    SendButton->setObjectName("SendButton");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(4);
    layout->addWidget(Label);
    layout->addWidget(CmdEdit, 1);
    layout->addWidget(SendButton);
    connect(CmdEdit, &QLineEdit::returnPressed, SendButton, &QPushButton::click);
    CmdEdit->installEventFilter(this);
}

bool TQuickTypeBar::eventFilter(QObject* watched, QEvent* event) {
    // Every event for other objects, and every event that is not a middle-button press or release,
    // passes through untouched.
    if (watched != CmdEdit) return false;
    // The clipboard, not the X selection, and only when the setting allows it.
    auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) return false;
    if (static_cast<QMouseEvent*>(event)->button() != Qt::MiddleButton) return false;
    // Both the press and the release are swallowed, so the edit never does its own selection
    // paste; the clipboard is inserted on release, and only when PasteMiddle is set.
    if (type == QEvent::MouseButtonRelease && PasteMiddle)
        CmdEdit->insert(QApplication::clipboard()->text());
    return true;
}

} // namespace korvane
