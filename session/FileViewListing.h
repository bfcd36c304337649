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
// decode. Only for showing: commands are built from the bytes.
std::string FileViewDisplayName(std::string_view name, std::string_view encoding);

// The text in single quotes for the POSIX shell, each "'" written as '\''.
std::string ShellQuote(std::string_view text);

// The directory change of a double click on a listed folder: the name comes
// from the host and is quoted, so no name can run a command.
std::string ChangeDirCommand(std::string_view folderName);
// What the user typed into the directory box: the user's own command, unquoted.
std::string TypedChangeDirCommand(std::string_view typed);
inline constexpr std::string_view ChangeDirUpCommand = "cd ..\n";

} // namespace korvane
