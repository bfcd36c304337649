// What a panel does when its connection ends: the lines for the terminal, whether
// to reconnect at once, and the question to ask otherwise.
#pragma once

#include <optional>
#include <string>

namespace korvane {

constexpr int TimedOutError = 10060;

struct TDisconnectFacts {
    int LastError = 0;
    std::string ErrorText; // the engine's text for LastError
    bool UserDisconnect = false;
    bool AutoReconnect = false; // Is_AutoReConnect
};

struct TDisconnectOutcome {
    std::string TerminalText;            // written into the terminal
    bool ReconnectDue = false;           // reconnect at the next tick without asking
    std::optional<std::string> Question; // ask this; Yes sets ReconnectDue
};

// budget is ReconnectBudget; it is lowered when a reconnect is taken from it.
TDisconnectOutcome DecideDisconnect(const TDisconnectFacts& facts, int& budget);

// The "Don't ask me again" confirmations (Disconnect, close the window). warning is the
// setting that enables the question; it becomes !dontAskAgain whatever the answer.
struct TConfirmAnswer {
    bool Yes = false;
    bool DontAskAgain = false;
};
template <class Ask> bool ConfirmWithDontAsk(bool& warning, bool applies, Ask ask) {
    if (!warning || !applies) return true;
    TConfirmAnswer a = ask();
    warning = !a.DontAskAgain;
    return a.Yes;
}

} // namespace korvane
