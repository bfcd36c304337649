// Asks for what a login through jump hosts or the agent still misses: a key
// file's passphrase or a password, in a plain password box.
#pragma once

#include "engine/Credentials.h"

#include <optional>
#include <string>

class QWidget;

namespace korvane {

// Through the prompt functions; nullopt when the user cancels.
std::optional<std::string> AskSecret(QWidget* parent, const TSecretQuestion& question);

} // namespace korvane
