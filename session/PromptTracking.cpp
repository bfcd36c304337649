#include "session/PromptTracking.h"

namespace korvane {

void TPromptTracking::SetPrompt(int kind, const std::string& text) {
    ExpectValue = kind == 0 ? text : "regex:" + text;
    PromptRegex.Set(kind, text);
}

void TPromptTracking::Connected(const std::string& user, const std::string& password) {
    WantListing = true;
    Running = LineFed = false;
    Su.Connected(user, password);
}

TPromptTracking::TSeen TPromptTracking::Received(const std::string& chunk, bool listingShown) {
    TSeen seen;
    Su.Received(chunk);
    if (Running && chunk.find('\n') != std::string::npos) LineFed = true;
    // While a command runs the prompt is looked for with the File View hidden too: else
    // the command would count as running until the next prompt seen with it shown.
    const bool prompt = (listingShown || Running) && PromptRegex.Matches(chunk);
    if (prompt && LineFed) Running = false;
    if (listingShown && prompt) {
        seen.Prompt = true;
        seen.Listing = WantListing;
        WantListing = false;
    }
    return seen;
}

void TPromptTracking::Typed(std::string_view bytes) {
    for (const char ch : bytes)
        Su.TypedChar(ch);
}

void TPromptTracking::Sent(std::string_view bytes) {
    if (bytes.find_first_of("\r\n") == std::string_view::npos) return;
    Running = true;
    LineFed = false;
}

void TPromptTracking::CommandLine(const std::string& line) {
    if (OccursAfterFirstChar(line, "cd ")) ExpectDirectoryChange();
    Su.CommandLine(line);
}

void TPromptTracking::ExpectDirectoryChange() {
    WantListing = true;
    HoldKeys();
}

void TPromptTracking::Tick() {
    if (HoldTickCount > 0) --HoldTickCount;
}

} // namespace korvane
