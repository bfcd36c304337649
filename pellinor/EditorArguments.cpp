/*
 * Handles the editor's command line. SplitCommandLine separates options from positional values,
 * and ParseEditorArguments maps the positional values onto named fields. The password and
 * passphrase can instead come from standard input as two records of the form "LENGTH:BYTES,". Scan
 * checks those records for both ParseSecrets, which takes a whole buffer, and ReadSecrets, which
 * grows its buffer one byte at a time until Scan reports Complete or Malformed. ApplySecrets then
 * overwrites the argument fields, choosing them by the login kind. SecretRecord builds one record
 * in the same format.
 */
#include "pellinor/EditorArguments.h"

#include "pellinor/IniFile.h"

#include <cerrno>
#include <unistd.h>

namespace korvane {
namespace {

// Length digits of a netstring: enough for kMaxSecretLength.
constexpr size_t kMaxLengthDigits = 6;

// Parses one record at text[pos...]; advances pos. nullopt when malformed or incomplete.
std::optional<std::string> ParseRecord(std::string_view text, size_t& pos, bool& incomplete) {
    // For example, "6:secret," has one digit and length 6; the body starts at 2, the comma sits at
    // 8, and pos becomes 9.
    incomplete = false;
    size_t digits = 0;
    size_t length = 0;
    while (pos + digits < text.size() && text[pos + digits] >= '0' && text[pos + digits] <= '9') {
        // More than kMaxLengthDigits digits is rejected before length can grow past what the limit
        // check needs.
        if (++digits > kMaxLengthDigits) return std::nullopt;
        length = length * 10 + static_cast<size_t>(text[pos + digits - 1] - '0');
    }
    // Input that ends during or right after the digits, including empty input, may still be
    // completed, so it is reported as incomplete.
    if (pos + digits == text.size()) {
        incomplete = true;
        return std::nullopt;
    }
    // A missing length, a missing colon or a length above kMaxSecretLength cannot be completed by
    // more bytes.
    if (digits == 0 || text[pos + digits] != ':' || length > kMaxSecretLength) return std::nullopt;
    size_t body = pos + digits + 1;
    // The body and its closing comma have not all arrived yet.
    if (body + length + 1 > text.size()) {
        incomplete = true;
        return std::nullopt;
    }
    if (text[body + length] != ',') return std::nullopt;
    pos = body + length + 1;
    return std::string(text.substr(body, length));
}

// Whether text holds two complete records, a malformed start, or needs more bytes.
enum class TScan { Complete, Malformed, NeedMore };
// "6:secret,0:," completes with pos 12, which equals the size. Any byte after the second record
// makes the text Malformed rather than ignored. out is written before that final check, so it is
// meaningful only on Complete.
TScan Scan(std::string_view text, TSecrets* out) {
    size_t pos = 0;
    bool incomplete = false;
    auto first = ParseRecord(text, pos, incomplete);
    if (!first) return incomplete ? TScan::NeedMore : TScan::Malformed;
    auto second = ParseRecord(text, pos, incomplete);
    if (!second) return incomplete ? TScan::NeedMore : TScan::Malformed;
    if (out) *out = {*first, *second};
    return pos == text.size() ? TScan::Complete : TScan::Malformed;
}

} // namespace

// Options are recognised only before "--". A value-taking option given as the last argument has no
// value and falls through to Positional, as do unknown arguments. A repeated option keeps its last
// value.
TEditorCommandLine SplitCommandLine(std::vector<std::string> args) {
    TEditorCommandLine line;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded)
            line.Positional.push_back(a);
        else if (a == "--")
            optionsEnded = true; // a file may be named like an option
        else if (a == kSecretsStdinOption)
            line.SecretsOnStdin = true;
        else if (a == kHelpOption)
            line.Help = true;
        else if (a == kVersionOption)
            line.Version = true;
        else if (a == "--config-dir" && i + 1 < args.size())
            line.ConfigDir = args[++i];
        else if (a.rfind("--config-dir=", 0) == 0)
            line.ConfigDir = a.substr(13);
        else if (a == kJumpOption && i + 1 < args.size())
            line.JumpHosts = args[++i];
        else if (a == "--encoding" && i + 1 < args.size())
            line.Encoding = args[++i];
        else
            line.Positional.push_back(a);
    }
    return line;
}

TArgumentsResult ParseEditorArguments(const std::vector<std::string>& positional) {
    std::vector<std::string> a = positional;
    // Missing positions are padded with empty strings, so indexing up to a[8] stays in range and
    // absent text fields read as "".
    a.resize(std::max<size_t>(a.size(), kEditorArgumentCount));
    TArgumentsResult r;
    TEditorArguments& v = r.Values;
    auto whole = [&r](const std::string& text, int& into) {
        // Only the first invalid number is reported; after it, later whole calls leave their
        // fields untouched.
        if (!r.Error.empty()) return;
        if (auto n = ParseWholeNumber(text))
            into = *n;
        else
            r.Error = "'" + text + "' is not a valid integer value";
    };
    whole(a[0], v.AuthKind);
    v.Host = a[1];
    v.RemoteDir = a[2];
    v.RemoteFileName = a[3];
    v.Login = a[4];
    whole(a[5], v.Port);
    v.FallbackLogin = a[7];
    // Positions 6 and 8 (ARG7 and ARG9) change meaning with the login kind: passwords, or a key
    // file and its passphrase.
    if (v.PasswordLogin()) {
        v.Password = a[6];
        v.FallbackPassword = a[8];
    } else {
        // A hand-typed start may keep the quotes that a Windows-style caller puts around the path.
        std::string key = a[6];
        // Quotes are removed only when both ends have one, so "\"/k/id\"" becomes /k/id and a lone
        // quote stays.
        if (key.size() >= 2 && key.front() == '"' && key.back() == '"')
            key = key.substr(1, key.size() - 2);
        v.KeyFile = key;
        v.KeyPassphrase = a[8];
    }
    return r;
}

std::optional<TSecrets> ParseSecrets(std::string_view text) {
    TSecrets s;
    // Exactly two complete records with nothing after them are accepted; anything else gives
    // nullopt.
    if (Scan(text, &s) != TScan::Complete) return std::nullopt;
    return s;
}

std::optional<TSecrets> ReadSecrets(int fd) {
    // Byte by byte: nothing past the two records is taken from the pipe.
    std::string text;
    // Scan runs before each read, so an empty buffer gives NeedMore and a bad prefix stops reading
    // early.
    for (;;) {
        TSecrets s;
        TScan state = Scan(text, &s);
        if (state == TScan::Complete) return s;
        if (state == TScan::Malformed) return std::nullopt;
        char c;
        ssize_t n = ::read(fd, &c, 1);
        // A read interrupted by a signal is retried without adding a byte.
        if (n < 0 && errno == EINTR) continue;
        // End of input or a read error before both records are complete gives nullopt.
        if (n <= 0) return std::nullopt;
        text.push_back(c);
    }
}

void ApplySecrets(TEditorArguments& values, const TSecrets& secrets) {
    if (values.PasswordLogin()) {
        // Argument7 is used only for password login; with key login only Argument9 is applied, as
        // the passphrase.
        values.Password = secrets.Argument7;
        values.FallbackPassword = secrets.Argument9;
    } else {
        values.KeyPassphrase = secrets.Argument9;
    }
}

std::string SecretRecord(std::string_view secret) {
    // The length is the byte count: "secret" gives "6:secret,", and an empty secret gives "0:,".
    return std::to_string(secret.size()) + ":" + std::string(secret) + ",";
}

std::string EditorUsage() {
    // The record format described here is the one ParseRecord accepts, including the "0:," empty
    // first record for public-key login.
    return "Usage: pellinor [--config-dir DIR] [--encoding NAME] [--secrets-stdin] [--jump HOSTS]\n"
           "                [--] AUTH HOST DIR FILE LOGIN PORT ARG7 LOGIN2 ARG9\n"
           "\n"
           "Edits the remote file DIR/FILE over SFTP.\n"
           "  AUTH    0 for password login, any other number for public-key login\n"
           "  HOST    host name or address\n"
           "  DIR     remote folder, ending with \"/\"\n"
           "  FILE    file name in DIR\n"
           "  LOGIN   user name\n"
           "  PORT    SFTP port\n"
           "  ARG7    password (AUTH 0) or private key file (otherwise)\n"
           "  LOGIN2  user name tried once when the first login fails\n"
           "  ARG9    password for LOGIN2 (AUTH 0) or the key's passphrase (otherwise)\n"
           "\n"
           "--secrets-stdin  read the password (ARG7, AUTH 0 only) and ARG9 from standard\n"
           "                 input instead of the command line, where they would be visible\n"
           "                 to every user. Pass those arguments empty and write two records\n"
           "                 \"LENGTH:BYTES,\" (LENGTH in decimal, the byte count of BYTES):\n"
           "                 first the password (empty, \"0:,\", with public-key login), then\n"
           "                 ARG9. Example: printf '6:secret,0:,' | pellinor --secrets-stdin ...\n"
           "--config-dir DIR the folder of pellinor.ini and known_hosts\n"
           "--jump HOSTS     reach HOST through these SSH hosts: [user@]host[:port],...\n"
           "--encoding NAME  how a file that is not UTF-8 is read and saved (default\n"
           "                 ISO-8859-1), e.g. KOI8-R or GBK\n"
           "--               ends the options: every later argument is a value\n"
           "--help           print this text and end\n"
           "--version        print the version and end\n"
           "\n"
           "The local copy is kept in a folder of its own (mode 0700) in\n"
           "$XDG_RUNTIME_DIR/korvane, else $XDG_CACHE_HOME/korvane (~/.cache/korvane), and\n"
           "removed with it when the window closes.\n";
}

} // namespace korvane
