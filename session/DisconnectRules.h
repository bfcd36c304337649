// What a panel does when its connection ends: the lines for the terminal, whether
// to reconnect at once or after a wait, and the question to ask otherwise.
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
    bool WasConnected = false;  // the link was up since the user last connected: it was lost
};

struct TDisconnectOutcome {
    std::string TerminalText;            // written into the terminal
    bool ReconnectDue = false;           // reconnect at the next tick without asking
    int ReconnectInSeconds = 0;          // reconnect after this wait without asking; 0 none
    std::optional<std::string> Question; // ask this; Yes sets ReconnectDue
};

// Waits between automatic tries after a lost connection: 1, 2, 4, ... s, at most 30 s,
// so a server that is down is not hammered and one that is back is found soon.
class TReconnectBackoff {
public:
    static constexpr int FirstWaitSeconds = 1;
    static constexpr int MaxWaitSeconds = 30;
    int NextWait(); // the wait before the next try
    void Reset() { Tries = 0; }
    bool Running() const { return Tries > 0; }

private:
    int Tries = 0;
};

// Errors after which trying again can help (the link or the server was away); a
// refused login or host key stays refused.
bool RetryHelps(int lastError);

// budget is ReconnectBudget; it is lowered when a reconnect is taken from it. With a
// backoff, a lost connection under AutoReconnect is tried again after its next wait.
TDisconnectOutcome DecideDisconnect(const TDisconnectFacts& facts, int& budget,
                                    TReconnectBackoff* backoff = nullptr);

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
