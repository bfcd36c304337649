// Appending the transcript of each received chunk to the user's capture log file. The
// file is opened and closed per chunk so that it can be read or moved in between.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

// Appends text unchanged, creating the file (owner-only) when it does not exist. On
// failure returns false and puts the reason into error; the caller keeps capturing.
bool AppendCapture(const std::string& path, std::string_view text, std::string& error);

// The user's capture of one session: the transcript of each parsed slice goes to the file.
class TCapture {
public:
    void Start(const std::string& file);
    void Stop() { Capturing = false; }
    bool On() const { return Capturing; }
    // Appends a slice's transcript while on. A failed write drops this slice only; capture
    // stays on for the next one.
    void Append(std::string_view transcript);

private:
    bool Capturing = false;
    std::string File;
};

} // namespace korvane
