#include "session/PromptTracking.h"

namespace korvane {
namespace {

// Output of the command, not a prompt drawn before the shell read the line: a line feed, or
// a full-screen program leaving the alternate screen (vim, less, top end without one).
bool ShowsCommandOutput(const std::string& chunk) {
    if (chunk.find('\n') != std::string::npos) return true;
    for (const char* leave : {"[?1049l", "[?1047l", "[?47l"})
        if (chunk.find(leave) != std::string::npos) return true;
    return false;
}

} // namespace

void TPromptTracking::SetPrompt(int kind, const std::string& text) {
    ExpectValue = kind == 0 ? text : "regex:" + text;
    PromptRegex.Set(kind, text);
}

void TPromptTracking::Connected(const std::string& user, const std::string& password) {
    WantListing = true;
    Running = Answered = EndsAtPrompt = false;
    Su.Connected(user, password);
}

TPromptTracking::TSeen TPromptTracking::Received(const std::string& chunk, bool listingShown,
                                                 TClock::time_point now) {
    TSeen seen;
    Su.Received(chunk);
    if (Running && ShowsCommandOutput(chunk)) Answered = true;
    // While a command runs the prompt is looked for with the File View hidden too: else
    // the command would count as running until the next prompt seen with it shown.
    const bool prompt = (listingShown || Running) && PromptRegex.Matches(chunk);
    EndsAtPrompt = prompt && Answered;
    LastReceived = now;
    if (listingShown && prompt) {
        seen.Prompt = true;
        seen.Listing = WantListing;
        WantListing = false;
    }
    return seen;
}

bool TPromptTracking::CommandRunning(TClock::time_point now) const {
    return Running && !(EndsAtPrompt && now - LastReceived >= QuietAtPrompt);
}

void TPromptTracking::Typed(std::string_view bytes) {
    for (const char ch : bytes)
        Su.TypedChar(ch);
}

void TPromptTracking::Sent(std::string_view bytes) {
    if (bytes.find_first_of("\r\n") == std::string_view::npos) return;
    Running = true;
    Answered = EndsAtPrompt = false;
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
