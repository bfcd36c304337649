/*
 * Answers an XTGETTCAP request one field at a time. Each ';'-separated field is unhexed and looked
 * up by terminfo or termcap name in a fixed table. ValueOf then gives it a value: either a
 * constant or the bytes EncodeKey sends for that key under the current input modes. The reply
 * spells the name the way the request did, taking the text from the table, and hexes both name and
 * value in uppercase.
 */
#include "terminal/TermcapReport.h"

#include "terminal/TerminalType.h"

#include <array>
#include <optional>

namespace korvane {
namespace {

// ST, which closes every reply.
constexpr std::string_view St = "\x1b\\";

// Chooses how ValueOf builds the value; only Key reads a capability's Key and Shift.
enum class TValue : std::uint8_t { TypeName, Colors, DirectColor, Key };

struct TCapability {
    std::string_view Terminfo, Termcap;
    TValue Value;
    TKey Key = TKey::Tab;
    bool Shift = false;
};

// The keys of xterm's terminfo entry (F13..F24 are the shifted F1..F12), and what a program
// asks to learn the colours: the type's name, 256 colours, direct colour by 8 bits each.
constexpr std::array Capabilities{
    TCapability{"name", "TN", TValue::TypeName},
    TCapability{"colors", "Co", TValue::Colors},
    TCapability{"RGB", "RGB", TValue::DirectColor},
    TCapability{"kcuu1", "ku", TValue::Key, TKey::Up},
    TCapability{"kcud1", "kd", TValue::Key, TKey::Down},
    TCapability{"kcuf1", "kr", TValue::Key, TKey::Right},
    TCapability{"kcub1", "kl", TValue::Key, TKey::Left},
    TCapability{"kri", "kR", TValue::Key, TKey::Up, true},
    TCapability{"kind", "kF", TValue::Key, TKey::Down, true},
    TCapability{"kRIT", "%i", TValue::Key, TKey::Right, true},
    TCapability{"kLFT", "#4", TValue::Key, TKey::Left, true},
    TCapability{"khome", "kh", TValue::Key, TKey::Home},
    TCapability{"kend", "@7", TValue::Key, TKey::End},
    TCapability{"kHOM", "#2", TValue::Key, TKey::Home, true},
    TCapability{"kEND", "*7", TValue::Key, TKey::End, true},
    TCapability{"kich1", "kI", TValue::Key, TKey::Insert},
    TCapability{"kdch1", "kD", TValue::Key, TKey::Delete},
    TCapability{"kIC", "#3", TValue::Key, TKey::Insert, true},
    TCapability{"kDC", "*4", TValue::Key, TKey::Delete, true},
    TCapability{"kpp", "kP", TValue::Key, TKey::PageUp},
    TCapability{"knp", "kN", TValue::Key, TKey::PageDown},
    TCapability{"kcbt", "kB", TValue::Key, TKey::Tab, true},
    TCapability{"kf1", "k1", TValue::Key, TKey::F1},
    TCapability{"kf2", "k2", TValue::Key, TKey::F2},
    TCapability{"kf3", "k3", TValue::Key, TKey::F3},
    TCapability{"kf4", "k4", TValue::Key, TKey::F4},
    TCapability{"kf5", "k5", TValue::Key, TKey::F5},
    TCapability{"kf6", "k6", TValue::Key, TKey::F6},
    TCapability{"kf7", "k7", TValue::Key, TKey::F7},
    TCapability{"kf8", "k8", TValue::Key, TKey::F8},
    TCapability{"kf9", "k9", TValue::Key, TKey::F9},
    TCapability{"kf10", "k;", TValue::Key, TKey::F10},
    TCapability{"kf11", "F1", TValue::Key, TKey::F11},
    TCapability{"kf12", "F2", TValue::Key, TKey::F12},
    TCapability{"kf13", "F3", TValue::Key, TKey::F1, true},
    TCapability{"kf14", "F4", TValue::Key, TKey::F2, true},
    TCapability{"kf15", "F5", TValue::Key, TKey::F3, true},
    TCapability{"kf16", "F6", TValue::Key, TKey::F4, true},
    TCapability{"kf17", "F7", TValue::Key, TKey::F5, true},
    TCapability{"kf18", "F8", TValue::Key, TKey::F6, true},
    TCapability{"kf19", "F9", TValue::Key, TKey::F7, true},
    TCapability{"kf20", "FA", TValue::Key, TKey::F8, true},
    TCapability{"kf21", "FB", TValue::Key, TKey::F9, true},
    TCapability{"kf22", "FC", TValue::Key, TKey::F10, true},
    TCapability{"kf23", "FD", TValue::Key, TKey::F11, true},
    TCapability{"kf24", "FE", TValue::Key, TKey::F12, true},
};

// Returns -1 for a byte that is not a hex digit; both cases are accepted, so requests may use
// either.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The name a hexadecimal field spells, if it does.
std::optional<std::string> Unhex(std::string_view hex) {
    // An empty or odd-length field cannot be pairs of digits, so an empty field (from ";;" or a
    // trailing ';') counts as malformed.
    if (hex.empty() || hex.size() % 2 != 0) return std::nullopt;
    std::string text;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        text += static_cast<char>(high * 16 + low);
    }
    return text;
}

// Each byte becomes two uppercase digits, high nibble first: "Co" gives "436F".
std::string Hex(std::string_view text) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const unsigned char c : text) {
        hex += Digits[c >> 4];
        hex += Digits[c & 15];
    }
    return hex;
}

const TCapability* Find(std::string_view name) {
    // Linear search; the first entry whose terminfo or termcap name matches wins.
    for (const TCapability& c : Capabilities)
        if (c.Terminfo == name || c.Termcap == name) return &c;
    return nullptr;
}

std::string ValueOf(const TCapability& c, const TInputModes& modes) {
    switch (c.Value) {
    case TValue::TypeName:
        return TerminalTypeName(modes.Type);
    case TValue::Colors:
        return "256";
    case TValue::DirectColor:
        return "8/8/8";
    case TValue::Key:
        break;
    }
    // A key's value is what EncodeKey sends for it under modes, with Shift set for the shifted
    // entries, so the reply follows the current input modes.
    TKeyModifiers mods;
    mods.Shift = c.Shift;
    return EncodeKey(modes, c.Key, mods);
}

} // namespace

std::vector<std::string> TermcapReplies(std::string_view names, const TInputModes& modes) {
    std::vector<std::string> replies;
    // The test is <= so that an empty request still yields one field, which fails and draws the
    // 0+r reply.
    for (std::size_t from = 0; from <= names.size();) {
        // For the last field end is names.size(), so from = end + 1 passes the size and ends the
        // loop.
        const std::size_t end = std::min(names.find(';', from), names.size());
        const std::optional<std::string> name = Unhex(names.substr(from, end - from));
        const TCapability* c = name ? Find(*name) : nullptr;
        const std::string value = c ? ValueOf(*c, modes) : std::string();
        // An unknown name, malformed hex, or a key EncodeKey gives no bytes for all end here;
        // replies already made are kept.
        if (value.empty()) {
            replies.push_back("\x1bP0+r" + std::string(St));
            break;
        }
        // Both spellings are the same for RGB, so either branch gives the same text.
        const std::string_view spelled = *name == c->Terminfo ? c->Terminfo : c->Termcap;
        // Example: field "436F" unhexes to "Co", whose value is "256", giving ESC P 1 + r
        // 436F=323536 ESC \.
        replies.push_back("\x1bP1+r" + Hex(spelled) + '=' + Hex(value) + std::string(St));
        from = end + 1;
    }
    return replies;
}

} // namespace korvane
