// What a snippet sends and how Pellinor is handed a file: the Qt-free rules of
// running snippets from the snippets bar and the File View.
#pragma once

#include "session/FileViewListing.h"

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// Appends a CR when snippets run at once, then turns "&lt;" and "&gt;" (in any
// letter case) into "<" and ">".
std::string PrepareSnippetCommand(std::string_view resultCommand, bool autoSnippets);

// The value of CONTEXT tags for a File View item: its name quoted for the
// POSIX shell (ShellQuote), so a name from the host is one argument and never
// code; "./" before a name starting with "-", which a command would take for an
// option.
TShellText PopupContextValue(std::string_view itemName);

// What "Edit Text File" knows about the file and the connection.
struct TEditorHandOver {
    int AuthType = 0;        // the record's: 0 password, else public key
    std::string Host;        // the record's URL
    std::string CurrentDir;  // the panel's, as last listed
    std::string FileName;    // as listed
    std::string CurrentUser; // the panel's shell user
    int Port = 22;
    std::string CurrentPassword; // that user's password (password login)
    std::string PrivateKeyFile;  // the record's (public-key login)
    std::string Login;           // the record's, tried when the first login fails
    std::string Password;        // the record's (password login)
    std::string KeyPassword;     // the record's (public-key login)
    std::string ConfigFolder;    // shared with Pellinor: known_hosts, pellinor.ini
    std::string JumpHosts;       // "[user@]host[:port],..." before Host; "" direct
    std::string Encoding;        // the connection's, for files that are not UTF-8
};

// The editor's argument vector (options, "--", the nine values with the two
// secret ones left empty) and the bytes for its standard input (the secrets as
// two length-prefixed records).
struct TEditorStart {
    std::vector<std::string> Arguments;
    std::string StandardInput;
};
TEditorStart BuildEditorStart(const TEditorHandOver& h);

} // namespace korvane
