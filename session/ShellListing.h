// The File View's listing of the shell's directory: the directory the shell reported
// (OSC 7) or pwd found, its entries from a hidden ls, and when the next listing is due.
#pragma once

#include "session/FileViewListing.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

class THiddenRuns;
class TTerminal;

class TShellListing {
public:
    // Another connection: its shell's host is learned anew; reports counted so far
    // (by the terminal) are old.
    void Restart(unsigned reportsSeen);
    // Something was sent to the shell: only a report that follows says where it is.
    void SentToShell();
    // A slice was parsed into term: a directory report in it is kept for the prompt.
    void Parsed(const TTerminal& term);
    // At a prompt: the kept report, if any, is taken; true when it named another directory
    // (CurrentDir() is it, and the listing is due).
    bool AtPrompt();

    // Lists with a hidden run; see TTerminalSession::RefreshListing.
    bool Refresh(THiddenRuns& runs, const std::string& expect,
                 std::function<void(bool listed)> done);

    // List at the next tick.
    void SetDue() { Due = true; }
    bool IsDue() const { return Due; }
    bool TakeDue();

    const std::vector<TParsedEntry>& Entries() const { return Listed; }
    const std::string& Dir() const { return Directory; }
    const std::optional<std::string>& ReportingHost() const { return ShellHost; }

private:
    std::vector<TParsedEntry> Listed;
    std::string Directory;
    bool Due = false;
    // Directory reports (OSC 7): the count the terminal had when last looked at, the
    // latest report since keys were sent (taken at the prompt), the host of the first
    // accepted one, and whether the shell's directory is the one it reported.
    unsigned SeenReports = 0;
    std::optional<std::string> PendingReport;
    std::optional<std::string> ShellHost;
    bool DirReported = false;
};

} // namespace korvane
