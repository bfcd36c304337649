// The Yes/No confirmations with a "Don't ask me again" box (Disconnect, closing the
// window), and the "You are not connected." answer of commands that need a connection.
#pragma once

#include "session/DisconnectRules.h"

#include <QString>

class QWidget;

namespace korvane {

// The dialog is 150 pixels high with the box at left 8, top 100, width 150.
TConfirmAnswer AskWithDontAsk(QWidget* parent, const QString& caption, const QString& text);

// The information sound, then "You are not connected." with the error icon and OK.
void ShowNotConnected(QWidget* parent);

inline constexpr const char* DisconnectCaption = "Disconnect confirmation";

} // namespace korvane
