// What the session learns from the shell's command lines: its prompt in received bytes,
// who the shell user is ("su"), whether a command sent to it still runs, and the directory
// changes typed at the prompt, after which typed keys are held back briefly and the
// directory is listed at the next prompt.
#pragma once

#include "session/PromptMatcher.h"
#include "session/SuTracking.h"

#include <chrono>
#include <string>
#include <string_view>

namespace korvane {

class TPromptTracking {
public:
    // Keys are held back for this many ticks after a "cd " command.
    static constexpr int HoldTicksAfterCd = 2;

    // The connection's prompt: kind 0 static text, 1 a pattern.
    void SetPrompt(int kind, const std::string& text);
    // What a hidden run waits for (TTerminalEngine::RunCommand's expect).
    const std::string& Expect() const { return ExpectValue; }
    const TPromptMatcher& Matcher() const { return PromptRegex; }

    // Logged in as user; the first listing follows the first prompt.
    void Connected(const std::string& user, const std::string& password);
    struct TSeen {
        bool Prompt = false;  // the chunk ends at the prompt (recognised while listings show)
        bool Listing = false; // and a listing was wanted at it
    };
    using TClock = std::chrono::steady_clock;
    TSeen Received(const std::string& chunk, bool listingShown, TClock::time_point now);
    // Bytes the user typed, watched for an "su" password.
    void Typed(std::string_view bytes);
    // Bytes sent to the shell: a line ending in them starts a command.
    void Sent(std::string_view bytes);
    // A line was sent and the prompt has not followed it yet. A hidden run's line would be
    // typed ahead into that command, and the run would take the command's output, up to
    // the next prompt, for its own. The prompt that ends it follows the command's output
    // and is the last thing received for a moment: a prompt the shell drew before it read
    // a line typed ahead is followed at once by the line's echo.
    bool CommandRunning(TClock::time_point now) const;
    static constexpr std::chrono::milliseconds QuietAtPrompt{100};
    // The text left of the cursor when Enter is typed on a prompt line.
    void CommandLine(const std::string& line);
    // A command that may change the directory was sent: hold keys, list at the next prompt.
    void ExpectDirectoryChange();
    void HoldKeys() { HoldTickCount = HoldTicksAfterCd; }
    void Tick();

    int HoldTicks() const { return HoldTickCount; }
    void SetHoldTicks(int ticks) { HoldTickCount = ticks; }
    bool ListingWanted() const { return WantListing; }
    void SetListingWanted(bool wanted) { WantListing = wanted; }

    TSuTracking Su; // who the shell user is, learned from "su" lines

private:
    TPromptMatcher PromptRegex;
    std::string ExpectValue;
    bool WantListing = false;
    int HoldTickCount = 0;
    bool Running = false;
    // The command's output came since the line was sent. A prompt before it is one the shell
    // drew before it read the line (typed ahead), not the one after the command.
    bool Answered = false;
    // The last chunk received ended at a prompt after the command's output, at this time.
    bool EndsAtPrompt = false;
    TClock::time_point LastReceived;
};

} // namespace korvane
