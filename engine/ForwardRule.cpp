/*
 * Parses port forward specs into TForwardRule and writes them back, both in the stored list form
 * and as labels for the user. ParseForwardList splits on ';', checks the kind letter and hands
 * each item to ParseForward. ParseForward splits fields with SplitFields, reads ports with
 * ParsePort and rejects names that would break the list. ForwardText renders a rule in the same
 * syntax the parser reads, bracketing any address that contains ':'.
 */
#include "engine/ForwardRule.h"

#include <charconv>

namespace korvane {
namespace {

// Splits at ':' outside brackets; a bracketed field loses its brackets.
bool SplitFields(const std::string& text, std::vector<std::string>& fields, std::string& error) {
    fields.clear();
    std::string field;
    bool bracketed = false, inBrackets = false;
    for (char c : text) {
        // A '[' opens brackets only at the start of a field, so "[::1]:22" yields the fields "::1"
        // and "22", while a '[' elsewhere is kept as text.
        if (c == '[' && field.empty() && !bracketed) {
            inBrackets = bracketed = true;
        } else if (c == ']' && inBrackets) {
            inBrackets = false;
        } else if (c == ':' && !inBrackets) {
            fields.push_back(field);
            field.clear();
            bracketed = false;
        } else {
            // After a bracketed field closes, only ':' may follow, so "[::1]x:22" fails here.
            if (bracketed && !inBrackets)
                return (error = "text after \"]\" in \"" + text + "\""), false;
            field += c;
        }
    }
    if (inBrackets) return (error = "a \"]\" is missing in \"" + text + "\""), false;
    fields.push_back(field);
    return true;
}

bool ParsePort(const std::string& text, int& port, bool zeroAllowed) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the digits of an int, so "80x" stops early and fails, and "-1" parses
    // but then falls below the lower bound.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return false;
    if (value < (zeroAllowed ? 0 : 1) || value > 65535) return false;
    port = value;
    return true;
}

bool IsPlainName(const std::string& name) {
    for (unsigned char c : name)
        if (c <= ' ' || c == 0x7f || c == ';') return false; // ';' separates the list
    return true;
}

std::string Bracketed(const std::string& address) {
    return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

} // namespace

bool ParseForward(TForwardRule::TKind kind, const std::string& text, TForwardRule& spec,
                  std::string& error) {
    std::vector<std::string> f;
    if (!SplitFields(text, f, error)) return false;
    const size_t target = kind == TForwardRule::Dynamic ? 0 : 2; // fields after the port
    if (f.size() != target + 1 && f.size() != target + 2)
        return (error = "\"" + text + "\" is not " +
                        (target ? "[address:]port:host:port" : "[address:]port")),
               false;
    TForwardRule s;
    s.Kind = kind;
    size_t i = 0;
    // When the optional field is present, it is the bind address and comes first.
    if (f.size() == target + 2) s.BindAddress = f[i++];
    // A remote port 0 lets the server choose, as ssh -R 0:...
    if (!ParsePort(f[i++], s.BindPort, kind == TForwardRule::Remote))
        return (error = "bad port in \"" + text + "\""), false;
    if (target) {
        s.Host = f[i++];
        if (s.Host.empty()) return (error = "no host in \"" + text + "\""), false;
        if (!ParsePort(f[i], s.HostPort, false))
            return (error = "bad port in \"" + text + "\""), false;
    }
    if (!IsPlainName(s.BindAddress) || !IsPlainName(s.Host))
        return (error = "a space or control character in \"" + text + "\""), false;
    spec = std::move(s);
    return true;
}

bool ParseForwardList(const std::string& text, std::vector<TForwardRule>& specs,
                      std::string& error) {
    specs.clear();
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(start, end - start);
        start = end + 1;
        // Empty items from ";;" or a trailing ';' are skipped, so an empty text leaves specs empty
        // and returns true.
        if (item.empty()) continue;
        if (item.size() < 2 || item[1] != ':' ||
            (item[0] != 'L' && item[0] != 'R' && item[0] != 'D'))
            return (error = "\"" + item + "\" does not start with L:, R: or D:"), false;
        TForwardRule spec;
        // The kind letter is cast straight to the enum because TKind's values are the letters
        // themselves; "L:8080:db:5432" passes "8080:db:5432" on.
        if (!ParseForward(static_cast<TForwardRule::TKind>(item[0]), item.substr(2), spec, error))
            return false;
        // The count is checked before appending, so at most MaxForwards rules are kept and one
        // more item fails the whole list.
        if (specs.size() == MaxForwards) return (error = "too many forwards"), false;
        specs.push_back(std::move(spec));
    }
    return true;
}

std::string ForwardText(const TForwardRule& s) {
    std::string text(1, static_cast<char>(s.Kind));
    text += ':';
    if (!s.BindAddress.empty()) text += Bracketed(s.BindAddress) + ":";
    text += std::to_string(s.BindPort);
    if (s.Kind != TForwardRule::Dynamic)
        text += ":" + Bracketed(s.Host) + ":" + std::to_string(s.HostPort);
    return text;
}

std::string ForwardListText(const std::vector<TForwardRule>& specs) {
    std::string text;
    for (const TForwardRule& s : specs)
        text += (text.empty() ? "" : ";") + ForwardText(s);
    return text;
}

std::string ForwardLabel(const TForwardRule& s) {
    // An empty bind address reads as localhost, so a Local rule on port 8080 to db:5432 is
    // labelled "localhost:8080 -> db:5432".
    const std::string bind =
        Bracketed(s.BindAddress.empty() ? std::string("localhost") : s.BindAddress) + ":" +
        std::to_string(s.BindPort);
    const std::string to = Bracketed(s.Host) + ":" + std::to_string(s.HostPort);
    switch (s.Kind) {
    case TForwardRule::Dynamic:
        return "SOCKS on " + bind;
    case TForwardRule::Remote:
        return "remote " + bind + " -> " + to;
    default:
        return bind + " -> " + to;
    }
}

} // namespace korvane
