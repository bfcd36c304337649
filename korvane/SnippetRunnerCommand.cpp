/*
 * Helpers free of Qt for running snippets. They turn a snippet's result into the bytes sent, quote
 * a File View name for CONTEXT tags, and lay out the editor's command line so its secrets travel
 * on standard input rather than in the arguments.
 */
#include "korvane/SnippetRunnerCommand.h"

#include "session/FileViewListing.h"

namespace korvane {
namespace {

// word must be lowercase; only ASCII capitals in text are folded. pos must not exceed text.size();
// every caller passes pos below the size.
bool EqualsIgnoringCase(std::string_view text, std::size_t pos, std::string_view word) {
    if (text.size() - pos < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = text[pos + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

// One netstring: "<length>:<bytes>,", as the editor reads its secrets.
std::string SecretRecord(std::string_view secret) {
    // Example: "abc" gives "3:abc,", and an empty secret gives "0:,".
    return std::to_string(secret.size()) + ":" + std::string(secret) + ",";
}

} // namespace

std::string PrepareSnippetCommand(std::string_view resultCommand, bool autoSnippets) {
    std::string text(resultCommand);
    if (autoSnippets) text += '\r';
    std::string out;
    out.reserve(text.size());
    // One pass from left to right, with no re-scan of the output. Example: "echo &LT;x&gt;"
    // becomes "echo <x>".
    for (std::size_t i = 0; i < text.size();) {
        if (EqualsIgnoringCase(text, i, "&lt;")) {
            out += '<';
            i += 4;
        } else if (EqualsIgnoringCase(text, i, "&gt;")) {
            out += '>';
            i += 4;
        } else {
            out += text[i++];
        }
    }
    return out;
}

TShellText PopupContextValue(std::string_view itemName) {
    // Example: "-rf" is quoted as "./-rf".
    if (itemName.substr(0, 1) == "-") return ShellQuote("./" + std::string(itemName));
    return ShellQuote(itemName);
}

TEditorStart BuildEditorStart(const TEditorHandOver& h) {
    // With password login (0), the key file is blank and standard input carries the shell user's
    // password and then the record's password. Otherwise the first record is empty and the second
    // carries the key passphrase.
    const bool password = h.AuthType == 0;
    TEditorStart start;
    if (!h.ConfigFolder.empty()) start.Arguments = {"--config-dir", h.ConfigFolder};
    if (!h.JumpHosts.empty())
        start.Arguments.insert(start.Arguments.end(), {"--jump", h.JumpHosts});
    if (!h.Encoding.empty())
        start.Arguments.insert(start.Arguments.end(), {"--encoding", h.Encoding});
    // "--" ends the options, so a positional value starting with "-" is not read as an option.
    start.Arguments.insert(start.Arguments.end(), {"--secrets-stdin", "--"});
    start.Arguments.insert(start.Arguments.end(),
                           {password ? "0" : std::to_string(h.AuthType), h.Host, h.CurrentDir + "/",
                            h.FileName, h.CurrentUser, std::to_string(h.Port),
                            password ? std::string() : h.PrivateKeyFile, h.Login, std::string()});
    start.StandardInput = SecretRecord(password ? h.CurrentPassword : std::string()) +
                          SecretRecord(password ? h.Password : h.KeyPassword);
    return start;
}

} // namespace korvane
