// The File View's listing: the output of the hidden "ls -1ap;pwd" parsed into
// entries, their display order, and the directory changes sent for them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// Kinds of an entry, also its picture in the list (0 is the ".." entry's).
inline constexpr int FileViewImageUp = 0;
inline constexpr int FileViewKindFolder = 1; // a directory or a symbolic link
inline constexpr int FileViewKindFile = 2;   // anything else

struct TParsedEntry {
    std::string Name;
    int Kind = FileViewKindFile;
    char Mark = 0; // the "/" or "@" taken off the line, if any
};

// The listing command. One leading blank keeps it out of the history of shells
// that ignore such commands (HISTCONTROL=ignorespace). Through a pipe, ls
// writes names as they are: to a terminal, GNU ls puts names with blanks or
// quotes in quotes of its own, and colours them.
inline constexpr std::string_view ListingCommand = " ls -1ap|cat;pwd\r";
// The same without pwd, when the shell reported its directory itself (OSC 7).
inline constexpr std::string_view EntriesCommand = " ls -1ap|cat\r";

// Skips the first line (the echoed command) and drops the last (the prompt):
// what remains is one entry per line, the last of them the output of pwd.
// A "/" or "@" ending a line marks a folder and is taken off its name.
std::vector<TParsedEntry> ParseListing(std::string_view output);

// The directory named by the last line (the output of pwd): the line as it
// was, so that "/" and a path ending in "@" stay whole.
std::string ListingDirectory(const TParsedEntry& last);

// The list's picture for an entry: 0 for "..", else its kind.
int FileViewImage(const TParsedEntry& entry);

// TV_FileViewCompare as an ordering: the smaller picture first, then the names
// compared byte by byte with ASCII letters in lower case.
bool FileViewLess(int image1, std::string_view caption1, int image2, std::string_view caption2);

// Sorts entries into the order the list shows them (stable for equal names).
void SortForFileView(std::vector<TParsedEntry>& entries);

// How a remote name (bytes) is shown, as UTF-8: the name itself when it is UTF-8, else
// decoded from the connection's encoding, else with \xNN for each byte that does not
// decode. Control characters (below 0x20, 0x7F) show as \xNN too. Only for showing:
// commands are built from the bytes.
std::string FileViewDisplayName(std::string_view name, std::string_view encoding);

// A name or a command line for the shell, or why it is not sent.
struct TShellText {
    std::string Text;         // empty when refused
    std::string_view Refusal; // for the status bar; empty when not refused
    bool Refused() const { return !Refusal.empty(); }
};
inline constexpr std::string_view ShellRefusalLineBreak =
    "Not sent to the shell: the name ends in a line break, which cannot be typed safely.";
inline constexpr std::string_view ShellRefusalTooLong =
    "Not sent to the shell: the name is too long to be typed safely.";
// The longest quoted name: with a command round it, a line still fits the shortest line
// editor (busybox ash cuts lines at 1022 characters and runs what is left).
inline constexpr std::size_t MaxShellWord = 1000;

// The one way a name reaches a shell: one word for any POSIX shell, made of printable
// ASCII only, so that neither the tty nor a line editor acts on any of it. Printable runs
// go in single quotes ("'" as \'); every other byte (controls, DEL, bytes >= 0x80, which a
// line editor in a single-byte locale may take as Meta keys) goes in octal as
// "$(printf '\NNN')", so "%" and "\" of a name never reach a printf format. Refused: a
// name ending in a line feed (a command substitution drops it), and a word longer than
// MaxShellWord.
TShellText ShellQuote(std::string_view text);

// The directory changes. A relative path gets "./" in front, so that a name starting with
// "-" is no option and CDPATH plays no part.
// A double click on a listed folder:
TShellText ChangeDirCommand(std::string_view folderName);
// A path typed into the directory box: a path, never a command; a leading "~" or "~/" is
// the home folder.
TShellText TypedChangeDirCommand(std::string_view typed);
inline constexpr std::string_view ChangeDirUpCommand = "cd ..\n";

} // namespace korvane
