/*
 * Parses the quick connect field's text into a target and builds the unsaved connection for it.
 * ParseQuickConnect first compares the whole text with the saved names, then takes apart an
 * optional scheme, a user before the last "@", and a bracketed or bare IPv6 address or a host with
 * a port. It then checks the host's characters unless the host is an ssh alias or IPv6. Each
 * refusal returns a TQuickParse that holds only the message. QuickConnection turns an Address or
 * SshAlias target into a TSSHConnection, and RememberQuickConnect keeps the history of the shown
 * texts.
 */
#include "config/QuickConnect.h"

#include <algorithm>

namespace korvane {
namespace {

// The values TSSHConnection keeps in Protocol and AuthType, and each protocol's default port.
constexpr std::int32_t Telnet = 1, Ssh2 = 3;
constexpr std::int32_t TelnetPort = 23, SshPort = 22;
constexpr std::int32_t PasswordLogin = 0, AgentLogin = 2;
constexpr std::int32_t XtermType = 1; // xterm-256color, as for a new connection

const char* const NothingTyped =
    "Type a host, user@host:port, an ssh config alias or a telnet:// or ssh:// address.";

TQuickParse Refuse(std::string message) {
    TQuickParse p;
    p.Error = std::move(message);
    return p;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

bool IsControl(unsigned char c) {
    // Tabs count here, so a tab is refused rather than trimmed: TrimSpaces removes only ' '.
    return c < 0x20 || c == 0x7F;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHex(char c) {
    return IsDigit(c) || (LowerAscii(c) >= 'a' && LowerAscii(c) <= 'f');
}

// Letters, digits, "-", "." and "_"; bytes of UTF-8 names pass for the resolver to judge.
bool IsHostNameByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(char(c)) || c == '-' ||
           c == '.' || c == '_' || c >= 0x80;
}

// Hex groups, colons, an embedded IPv4 tail and a zone after "%".
bool IsIpv6Address(std::string_view text) {
    // Checks the characters only, not the groups. "fe80::1%eth0" passes because the zone after "%"
    // is taken as it stands, but a lone trailing "%" does not.
    if (text.find(':') == std::string_view::npos) return false;
    const std::size_t zone = text.find('%');
    const std::string_view address = text.substr(0, zone);
    if (zone != std::string_view::npos && zone + 1 == text.size()) return false;
    return std::all_of(address.begin(), address.end(),
                       [](char c) { return IsHex(c) || c == ':' || c == '.'; });
}

// 1..65535, digits only.
bool ParsePort(std::string_view text, std::int32_t& port) {
    // At most five digits keeps the value below 100000, so the sum cannot overflow; "00022" gives
    // 22, while "0" and "65536" are refused.
    if (text.empty() || text.size() > 5) return false;
    std::int32_t value = 0;
    for (char c : text) {
        if (!IsDigit(c)) return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return false;
    port = value;
    return true;
}

std::string_view TrimSpaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

} // namespace

std::string TQuickTarget::Text() const {
    // SSH is shown without a scheme, and a host with ":" gets brackets so a port can follow. SSH
    // with User "root", Host "::1" and Port 2222 gives "root@[::1]:2222".
    std::string text = Protocol == Telnet ? "telnet://" : "";
    if (!User.empty()) text += User + "@";
    text += Host.find(':') != std::string::npos ? "[" + Host + "]" : Host;
    if (Port != 0) text += ":" + std::to_string(Port);
    return text;
}

TQuickParse ParseQuickConnect(std::string_view text, const std::vector<std::string>& savedNames,
                              const std::vector<std::string>& sshAliases) {
    // Measured before trimming, so surrounding spaces count toward the limit.
    if (text.size() > MaxQuickConnectLength) return Refuse("The address is too long.");
    text = TrimSpaces(text);
    if (text.empty()) return Refuse(NothingTyped);
    // Matched exactly against the trimmed text, and before the control and space checks, so a
    // saved name with spaces still opens.
    for (std::size_t i = 0; i < savedNames.size(); ++i)
        if (savedNames[i] == text) {
            TQuickParse p;
            p.Ok = true;
            p.Target.Kind = TQuickTarget::Saved;
            p.Target.SavedIndex = int(i);
            return p;
        }
    if (std::any_of(text.begin(), text.end(), [](char c) { return IsControl((unsigned char)c); }))
        return Refuse("The address holds a control character.");
    if (text.find(' ') != std::string_view::npos) return Refuse("An address has no spaces.");

    TQuickTarget target;
    std::string_view rest = text;
    const std::size_t scheme = rest.find("://");
    if (scheme != std::string_view::npos) {
        if (StartsWithNoCase(rest, "telnet://"))
            target.Protocol = Telnet;
        else if (!StartsWithNoCase(rest, "ssh://"))
            return Refuse("Only ssh:// and telnet:// addresses can be opened.");
        rest.remove_prefix(scheme + 3);
        // After the one trailing "/" is dropped, any "/" left means a path and is refused.
        if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1); // "ssh://host/"
        if (rest.find('/') != std::string_view::npos)
            return Refuse("An address names a host, not a path on it.");
    }

    // The last "@" splits, so "a@b@host" gives the user "a@b".
    const std::size_t at = rest.rfind('@');
    if (at != std::string_view::npos) {
        target.User = std::string(rest.substr(0, at));
        rest.remove_prefix(at + 1);
        if (target.User.empty()) return Refuse("No user name before \"@\".");
        if (rest.empty()) return Refuse("No host after \"" + target.User + "@\".");
        if (target.User.find(':') != std::string::npos)
            return Refuse("A password has no place in the address: the login prompt asks for it.");
    }

    std::string_view host = rest, port;
    bool portGiven = false;
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) return Refuse("An IPv6 address ends with \"]\".");
        // For "[::1]:22", host is "::1" and after is ":22"; "[]" yields an empty host, which the
        // IPv6 check refuses.
        host = rest.substr(1, close - 1);
        const std::string_view after = rest.substr(close + 1);
        if (!after.empty() && after.front() != ':')
            return Refuse("Only \":port\" may follow an IPv6 address in brackets.");
        if (!IsIpv6Address(host))
            return Refuse("\"" + std::string(rest.substr(0, close + 1)) + "\" is no IPv6 address.");
        if (!after.empty()) {
            port = after.substr(1);
            portGiven = true;
        }
    } else if (std::count(rest.begin(), rest.end(), ':') > 1) {
        // Several colons without brackets: an IPv6 address, which then takes no port.
        if (!IsIpv6Address(rest))
            return Refuse("\"" + std::string(rest) +
                          "\" is no IPv6 address; put one with a port in brackets: [::1]:22.");
    } else if (const std::size_t colon = rest.find(':'); colon != std::string_view::npos) {
        // With one colon, the host comes before it and the port after; "host:" leaves an empty
        // port, which is refused below.
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        portGiven = true;
    }
    if (host.empty()) return Refuse(portGiven ? "No host before the port." : NothingTyped);
    if (portGiven && port.empty()) return Refuse("No port after \":\".");
    if (portGiven && !ParsePort(port, target.Port))
        return Refuse("The port must be a number from 1 to 65535.");
    target.Host = std::string(host);

    if (target.Protocol == Ssh2)
        for (const std::string& alias : sshAliases)
            if (EqualNoCase(alias, host)) target.Kind = TQuickTarget::SshAlias;
    // Aliases and IPv6 addresses skip this check: an alias already matched a given name, and an
    // IPv6 address passed IsIpv6Address above.
    if (target.Kind != TQuickTarget::SshAlias && !IsIpv6Address(host)) {
        const auto bad = std::find_if(host.begin(), host.end(),
                                      [](char c) { return !IsHostNameByte((unsigned char)c); });
        if (bad != host.end())
            return Refuse("A host name has no \"" + std::string(1, *bad) + "\" in it.");
    }
    TQuickParse p;
    p.Ok = true;
    p.Target = std::move(target);
    return p;
}

std::shared_ptr<TSSHConnection> QuickConnection(const TQuickTarget& target) {
    auto c = std::make_shared<TSSHConnection>();
    // Name is the shown text, so the connection's name equals its history entry.
    c->Name = target.Text();
    c->URL = target.Host;
    c->Protocol = target.Protocol;
    // A port of 0 means none was typed, so the protocol's default fills it: 23 for Telnet, 22
    // otherwise.
    c->Port = target.Port != 0 ? target.Port : target.Protocol == Telnet ? TelnetPort : SshPort;
    c->Login = target.User;
    c->TerminalType = XtermType;
    c->PrivateKeyProtected = "no";
    c->AuthType = target.Kind == TQuickTarget::SshAlias ? AgentLogin : PasswordLogin;
    return c;
}

void RememberQuickConnect(std::vector<std::string>& history, const std::string& entry) {
    if (entry.empty()) return;
    // Every equal entry is removed before the insert, so [a, b, c] with b becomes [b, a, c]; a
    // full list then loses its last entry.
    history.erase(std::remove(history.begin(), history.end(), entry), history.end());
    history.insert(history.begin(), entry);
    if (history.size() > MaxQuickConnectHistory) history.resize(MaxQuickConnectHistory);
}

} // namespace korvane
