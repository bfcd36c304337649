/*
 * Reads and writes conn.ini as a list of shared TSSHConnection records. LoadFromText starts a
 * record at each "[Connection]" line and passes every later line to ApplyLine, which sets one
 * field through the first matching prefix in kKeys. Lines before the first header and unknown keys
 * are ignored. ToText writes the fields back in a fixed order with CRLF endings. SaveToFile first
 * lets the password keeper move each password, then hands the text to WriteFileAtomically.
 */
#include "config/SSHConnectionList.h"

#include "config/AtomicFile.h"
#include "config/PasswordScrambler.h"
#include "config/TextLines.h"
#include "config/Utf8Text.h"

#include <variant>

namespace korvane {
namespace {

using C = TSSHConnection;

struct TPlain {};     // "Password=": read as it stands
struct TScrambled {}; // "Passwd=": read through the scrambler
struct TLogin {};
using TTarget = std::variant<std::string C::*, std::int32_t C::*, TPlain, TScrambled, TLogin>;

// Prefix includes the "=". Target says where the value goes: a string or integer member through a
// member pointer, or one of the three credential tags.
struct TKey {
    std::string_view Prefix;
    TTarget Target;
};

// Matched by prefix in this order; the first that fits wins.
const TKey kKeys[] = {
    {"Name=", &C::Name},
    {"URL=", &C::URL},
    {"Port=", &C::Port},
    {"Protocol=", &C::Protocol},
    {"AuthType=", &C::AuthType},
    {"Login=", TLogin{}},
    {"Password=", TPlain{}},
    {"PrivateKeyFile=", &C::PrivateKeyFile},
    {"PrivateKeyProtected=", &C::PrivateKeyProtected},
    {"Passwd=", TScrambled{}},
    {"TerminalType=", &C::TerminalType},
    {"PromptKind=", &C::PromptKind},
    {"StaticPrompt=", &C::StaticPrompt},
    {"Encoding=", &C::Encoding},
    {"KeepAlive=", &C::KeepAliveSeconds},
    {"JumpHost=", &C::JumpHost},
    {"Environment=", &C::Environment},
    {"Tunnels=", &C::Tunnels},
    {"PasswordInKeyring=", &C::PasswordKey},
    {"ForwardAgent=", &C::ForwardAgent},
    {"ForwardX11=", &C::ForwardX11},
    {"HighlightRules=", &C::HighlightRules},
};

void ApplyLine(C& record, std::string_view line) {
    for (const TKey& key : kKeys) {
        if (line.substr(0, key.Prefix.size()) != key.Prefix) continue;
        // The prefix ends in "=", so the first "=" closes it and the value may hold more:
        // "Environment=A=1" gives "A=1".
        std::string_view value = line.substr(line.find('=') + 1);
        std::visit(
            [&](auto target) {
                using X = decltype(target);
                // Credentials are UTF-8; older versions wrote the login prompt's in Latin-1.
                if constexpr (std::is_same_v<X, TPlain>) {
                    record.Password = Utf8OrLatin1(value);
                } else if constexpr (std::is_same_v<X, TScrambled>) {
                    // Both "Password=" and "Passwd=" set Password, so the later line in a record
                    // wins. ToText only writes "Passwd=", so a plain password is scrambled at the
                    // next save.
                    record.Password = Utf8OrLatin1(TCipher().Unscramble(value));
                } else if constexpr (std::is_same_v<X, TLogin>) {
                    record.Login = Utf8OrLatin1(value);
                } else if constexpr (std::is_same_v<X, std::string C::*>) {
                    record.*target = std::string(value);
                } else {
                    std::int32_t v = 0;
                    if (ParseDecimal(value, v)) record.*target = v; // a bad number keeps the field
                }
            },
            key.Target);
        // Only the first matching key applies; a line that matches none, such as the blank line
        // after a header, changes nothing.
        return;
    }
}

} // namespace

int TSSHConnectionList::Add() {
    Items.push_back(std::make_shared<TSSHConnection>());
    return Count() - 1;
}

void TSSHConnectionList::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    Items.erase(Items.begin() + index);
}

std::shared_ptr<TSSHConnection> TSSHConnectionList::Item(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return Items[static_cast<std::size_t>(index)];
}

void TSSHConnectionList::SetItem(int index, std::shared_ptr<TSSHConnection> record) {
    // A null record is refused too, so every in-range Item is non-null.
    if (index < 0 || index >= Count() || !record) return;
    Items[static_cast<std::size_t>(index)] = std::move(record);
}

void TSSHConnectionList::LoadFromText(std::string_view text) {
    Items.clear();
    TLineReader lines(text);
    std::string_view line;
    while (lines.Next(line)) {
        if (line == "[Connection]") {
            // At the limit the reader stops at the next header, dropping that header and every
            // line after it.
            if (Count() >= MaxConnections) return;
            Add();
        } else if (!Items.empty()) {
            ApplyLine(*Items.back(), line);
        }
    }
}

void TSSHConnectionList::LoadFromFile(const std::string& path) {
    // Read first, replace after: a file that fails to read must not empty the
    // list, or the next save would wipe the saved connections.
    std::string text;
    if (!ReadFileIfExists(path, text)) return;
    LoadFromText(text);
}

std::string TSSHConnectionList::ToText() const {
    std::string out;
    TCipher cipher;
    for (const auto& r : Items) {
        out += "[Connection]\r\n\r\n";
        out += "Name=" + r->Name + "\r\n";
        out += "URL=" + r->URL + "\r\n";
        out += "Port=" + std::to_string(r->Port) + "\r\n";
        out += "Protocol=" + std::to_string(r->Protocol) + "\r\n";
        out += "AuthType=" + std::to_string(r->AuthType) + "\r\n";
        out += "Login=" + r->Login + "\r\n";
        // A password in the keyring leaves "Passwd=" empty: older versions see none.
        const bool inKeyring = r->SavePassword && !r->PasswordKey.empty();
        const bool scrambled = r->SavePassword && !inKeyring;
        out += "Passwd=" + (scrambled ? cipher.Scramble(r->Password) : std::string()) + "\r\n";
        out += "PrivateKeyFile=" + r->PrivateKeyFile + "\r\n";
        out += "PrivateKeyProtected=" + r->PrivateKeyProtected + "\r\n";
        out += "TerminalType=" + std::to_string(r->TerminalType) + "\r\n";
        out += "PromptKind=" + std::to_string(r->PromptKind) + "\r\n";
        out += "StaticPrompt=" + r->StaticPrompt + "\r\n";
        out += "Encoding=" + r->Encoding + "\r\n";
        out += "KeepAlive=" + std::to_string(r->KeepAliveSeconds) + "\r\n";
        out += "JumpHost=" + r->JumpHost + "\r\n";
        // Only when set: files without it stay as older versions wrote them.
        if (!r->Environment.empty()) out += "Environment=" + r->Environment + "\r\n";
        if (!r->Tunnels.empty()) out += "Tunnels=" + r->Tunnels + "\r\n";
        // Read back into PasswordKey; SavePassword is never read, so a loaded record has it true.
        if (inKeyring) out += "PasswordInKeyring=" + r->PasswordKey + "\r\n";
        if (r->ForwardAgent != 0) out += "ForwardAgent=1\r\n";
        if (r->ForwardX11 != 0) out += "ForwardX11=1\r\n";
        if (!r->HighlightRules.empty()) out += "HighlightRules=" + r->HighlightRules + "\r\n";
        out += "\r\n";
    }
    return out;
}

void TSSHConnectionList::SaveToFile(const std::string& path) const {
    // The keeper runs before ToText because it changes Password and PasswordKey, which decide the
    // "Passwd=" and "PasswordInKeyring=" lines. The records are shared, so those changes stay in
    // the list after the save.
    if (Keeper)
        for (const auto& r : Items)
            Keeper->KeepConnection(*r);
    WriteFileAtomically(path, ToText());
}

} // namespace korvane
