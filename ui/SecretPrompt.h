// Asks for what a login still misses: a key file's passphrase or a password in a
// plain password box, or the server's own questions (TFormServerQuestions).
#pragma once

#include "engine/Credentials.h"

#include <optional>

class QWidget;

namespace korvane {

// Through the prompt functions; nullopt when the user cancels.
std::optional<TSecretAnswers> AskSecret(QWidget* parent, const TSecretQuestion& question);

} // namespace korvane
