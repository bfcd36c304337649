#include "session/ShellListing.h"

#include "session/HiddenRuns.h"
#include "terminal/HostDirectory.h"
#include "terminal/Terminal.h"

namespace korvane {

void TShellListing::Restart(unsigned reportsSeen) {
    SeenReports = reportsSeen;
    PendingReport.reset();
    ShellHost.reset();
    DirReported = false;
}

void TShellListing::SentToShell() {
    DirReported = false;
    PendingReport.reset();
}

void TShellListing::Parsed(const TTerminal& term) {
    if (term.HostDirectoryReports() == SeenReports) return;
    SeenReports = term.HostDirectoryReports();
    PendingReport = term.HostDirectoryReport();
}

// A report counts once the prompt follows it: one that a program printed among its output
// is replaced by the shell's own at the prompt, when the shell reports. The first accepted
// report's host is the shell's; a later one naming another host (a shell on another
// machine, reached from this one) is not taken, and pwd finds the directory.
bool TShellListing::AtPrompt() {
    if (!PendingReport) return false;
    const std::optional<THostDirectory> report = ParseHostDirectory(*PendingReport);
    PendingReport.reset();
    if (!report || (ShellHost && *ShellHost != report->Host)) {
        DirReported = false;
        return false;
    }
    if (!ShellHost) ShellHost = report->Host;
    DirReported = true;
    if (report->Path == Directory) return false;
    // The entries of the folder left are no longer there; the new ones follow.
    Directory = report->Path;
    Listed.clear();
    Due = true;
    return true;
}

bool TShellListing::Refresh(THiddenRuns& runs, const std::string& expect,
                            std::function<void(bool listed)> done) {
    const bool reported = DirReported;
    SentToShell();
    const bool started =
        runs.Run(std::string(reported ? EntriesCommand : ListingCommand), expect,
                 [this, reported, done = std::move(done)](const TCommandResult& result) {
                     bool listed = false;
                     // A failing listing says nothing and leaves what was listed.
                     if (result.ErrorCode == 0) {
                         std::vector<TParsedEntry> parsed = ParseListing(result.Output);
                         if (!parsed.empty()) {
                             if (!reported) {
                                 Directory = ListingDirectory(parsed.back());
                                 parsed.pop_back();
                             }
                             listed = true;
                         }
                         Listed = std::move(parsed);
                     }
                     if (done) done(listed);
                 });
    // ls changes no directory: the report still holds for the next listing.
    if (started) DirReported = reported;
    return started;
}

bool TShellListing::TakeDue() {
    const bool due = Due;
    Due = false;
    return due;
}

} // namespace korvane
