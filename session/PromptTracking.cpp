#include "session/PromptTracking.h"

namespace korvane {

void TPromptTracking::SetPrompt(int kind, const std::string& text) {
    ExpectValue = kind == 0 ? text : "regex:" + text;
    PromptRegex.Set(kind, text);
}

void TPromptTracking::Connected(const std::string& user, const std::string& password) {
    WantListing = true;
    Su.Connected(user, password);
}

TPromptTracking::TSeen TPromptTracking::Received(const std::string& chunk, bool listingShown) {
    TSeen seen;
    Su.Received(chunk);
    if (listingShown && PromptRegex.Matches(chunk)) {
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
