// Who the remote shell user is and what that user's password is, learned by
// watching "su" command lines, the password typed after them and the host's answer.
#pragma once

#include <string>
#include <vector>

namespace korvane {

class TSuTracking {
public:
    // Called with the text left of the cursor when Enter is typed at a prompt.
    // Returns true when the line starts a password capture.
    bool CommandLine(const std::string& line);
    // Every character typed and sent by the user.
    void TypedChar(char ch);
    // Every chunk the host sends, before it reaches the terminal.
    void Received(const std::string& text);
    // The login reported by the engine on connecting.
    void Connected(const std::string& user, const std::string& password);

    // The password of the first entry of KnownPasswords named user; empty when none.
    std::string KnownPasswordOf(const std::string& user) const;

    bool SuCapture = false;
    std::string SuPassword;
    std::string SuUser;
    std::vector<std::string> KnownPasswords; // "user=password", one per successful "su"
    bool SuAnswerPending = false;
    std::string CurrentUser;
    std::string CurrentPassword;
};

// The user an "su" command line switches to; the walk over its words. suUser is the
// previous value: it is kept when no word names a user.
std::string SuUserOfLine(const std::string& line, const std::string& suUser);

// True when needle first occurs in line at a position after its first character.
bool OccursAfterFirstChar(const std::string& line, const std::string& needle);

} // namespace korvane
