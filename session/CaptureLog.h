// Appending the transcript of each received chunk to the user's capture log file. The
// file is opened and closed per chunk so that it can be read or moved in between.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

// Appends text unchanged, creating the file (owner-only) when it does not exist. On
// failure returns false and puts the reason into error; the caller keeps capturing.
bool AppendCapture(const std::string& path, std::string_view text, std::string& error);

} // namespace korvane
