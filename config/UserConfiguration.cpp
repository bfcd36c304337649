/*
 * Reads and writes the user preferences as text made of bracketed section headers and Name=value
 * lines. A single static table lists each section and, for each key, a pointer to the member it
 * fills, so reading and writing share the same names and order. A variant of member pointers lets
 * Apply parse and Format print each value according to the member's type. LoadFromText switches
 * section on an exact header match and applies only the keys of the current section. ToText writes
 * every key in table order, and SaveToFile lets the password keeper act first before writing
 * atomically.
 */
#include "config/UserConfiguration.h"

#include "config/AtomicFile.h"
#include "config/QuickConnect.h"
#include "config/TextLines.h"

#include <limits>
#include <variant>

namespace korvane {
namespace {

using T = TUserConfiguration;
using TField = std::variant<std::int32_t T::*, bool T::*, std::string T::*, std::uint8_t T::*,
                            TColorList T::*, std::vector<std::string> T::*>;

// One key of a section: its name in the file, the member it fills, and, for integers, the accepted
// range, which is the whole int32 range unless given.
struct TKey {
    std::string_view Name;
    TField Field;
    // Values outside this range keep the field's previous value: the colour
    // indices address an eight-entry table.
    std::int32_t Min = std::numeric_limits<std::int32_t>::min();
    std::int32_t Max = std::numeric_limits<std::int32_t>::max();
};

struct TSection {
    std::string_view Header;
    std::vector<TKey> Keys;
};

constexpr std::string_view kTerminalHeader = "[Terminal settings]";
constexpr std::string_view kTabsHeader = "[Tabs settings]";

// File order: sections and keys are written and recognised as listed here.
const std::vector<TSection>& Sections() {
    // Built once on first call. LoadFromText keeps pointers into this vector, which stay valid
    // because it is const and never changes.
    static const std::vector<TSection> sections = {
        {"[Main Window settings]",
         {{"Pos_X", &T::Pos_X},
          {"Pos_Y", &T::Pos_Y},
          {"Size_X", &T::Size_X},
          {"Size_Y", &T::Size_Y},
          {"Maximize_OnStart", &T::Maximize_OnStart}}},
        {"[User-Interface settings]",
         {{"Interface_Kind", &T::Interface_Kind},
          {"Show_toolbar", &T::Show_toolbar},
          {"Show_SnippetsBar", &T::Show_SnippetsBar},
          {"Show_DirTab", &T::Show_DirTab},
          {"Show_QuickBar", &T::Show_QuickBar},
          {"Show_StatusBar", &T::Show_StatusBar},
          {"FileViewWidth", &T::FileViewWidth},
          {"CopyOnSelect", &T::CopyOnSelect},
          {"PasteMiddle", &T::PasteMiddle},
          {"ShowHostTitle", &T::ShowHostTitle}}},
        {"[UserConnection settings]",
         {{"Last_connection", &T::Last_connection},
          {"AutoConnect_To", &T::AutoConnect_To},
          {"Is_AutoReConnect", &T::Is_AutoReConnect},
          {"OpenInTabs", &T::OpenInTabs},
          {"MainFormCloseWarning", &T::MainFormCloseWarning},
          {"DisconnectWarning", &T::DisconnectWarning}}},
        {"[Snippets settings]", {{"AutoSnippets", &T::AutoSnippets}}},
        {kTerminalHeader,
         {{"Terminal_auto_detect", &T::Terminal_auto_detect},
          {"Terminal_size_X", &T::Terminal_size_X},
          {"ScrollbackBuffer_size", &T::ScrollbackBuffer_size},
          {"FontName", &T::FontName},
          {"FontSize", &T::FontSize},
          {"FontCharset", &T::FontCharset},
          {"BackgroundColor", &T::BackgroundColor, 0, 7},
          {"ForegroundColor", &T::ForegroundColor, 0, 7},
          {"Colors", &T::Colors},
          {"Colors_fade", &T::Colors_fade},
          {"AllowClipboardWrite", &T::AllowClipboardWrite},
          {"AllowColumnSwitch", &T::AllowColumnSwitch},
          {"Colors_bright", &T::Colors_bright}}},
        {"[Proxy settings]",
         {{"Proxy_type", &T::Proxy_type},
          {"Hostname", &T::ProxyHostname},
          {"Port", &T::ProxyPort},
          {"Login", &T::ProxyLogin},
          {"Password", &T::ProxyPassword},
          // Added after every earlier key, so that older files read as before.
          {"LastDownloadFolder", &T::LastDownloadFolder},
          {"QuickConnectHistory", &T::QuickConnectHistory},
          {"PasswordInKeyring", &T::ProxyPasswordKey},
          {"UseKeyring", &T::UseKeyring},
          {"PaneKeys", &T::PaneKeys},
          {"HighlightRules", &T::HighlightRules}}},
        {kTabsHeader,
         {{"RestoreTabs", &T::RestoreTabs, T::RestoreTabsNever, T::RestoreTabsAlways},
          {"RestoreConnectAll", &T::RestoreConnectAll},
          {"RestoreScrollback", &T::RestoreScrollback}}},
    };
    return sections;
}

// Tried in order; the last four stand in on Linux, which has none of the first four.
const char* const kPreferredFonts[] = {"Courier New",    "Courier",          "Fixedsys",
                                       "Consolas",       "DejaVu Sans Mono", "Liberation Mono",
                                       "Noto Sans Mono", "Monospace"};

// Writes each of the eight colours as "r,g,b;" in decimal, so MakeColor(255, 85, 85) gives
// "255,85,85;", which ParseColors reads back.
std::string FormatColors(const TColorList& colors) {
    std::string out;
    for (TColor c : colors)
        out += std::to_string(RedOf(c)) + "," + std::to_string(GreenOf(c)) + "," +
               std::to_string(BlueOf(c)) + ";";
    return out;
}

bool ParseComponent(std::string_view text, std::uint8_t& out) {
    std::int32_t v = 0;
    if (!ParseDecimal(text, v)) return false;
    // Any int32 is accepted and wrapped, so "256" gives 0 and "-1" gives 255.
    out = static_cast<std::uint8_t>(v & 0xFF); // modulo 256
    return true;
}

// Assigns each complete entry as it goes; false at the first bad entry or when
// fewer than eight entries end in ";".
bool ParseColors(std::string_view value, TColorList& colors) {
    for (TColor& color : colors) {
        // Text after the eighth ";" is ignored. An entry with a third comma fails, because the
        // blue part then contains a comma.
        std::size_t end = value.find(';');
        if (end == std::string_view::npos) return false;
        std::string_view entry = value.substr(0, end);
        value.remove_prefix(end + 1);
        std::size_t c1 = entry.find(',');
        if (c1 == std::string_view::npos) return false;
        std::size_t c2 = entry.find(',', c1 + 1);
        if (c2 == std::string_view::npos) return false;
        std::uint8_t r = 0, g = 0, b = 0;
        if (!ParseComponent(entry.substr(0, c1), r) ||
            !ParseComponent(entry.substr(c1 + 1, c2 - c1 - 1), g) ||
            !ParseComponent(entry.substr(c2 + 1), b))
            return false;
        color = MakeColor(r, g, b);
    }
    return true;
}

// Words separated by spaces (quick connect entries have none), at most limit of them.
std::vector<std::string> SplitWords(std::string_view value, std::size_t limit) {
    std::vector<std::string> words;
    while (words.size() < limit) {
        const std::size_t start = value.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        value.remove_prefix(start);
        const std::size_t end = value.find(' ');
        words.emplace_back(value.substr(0, end));
        if (end == std::string_view::npos) break;
        value.remove_prefix(end);
    }
    return words;
}

std::string JoinWords(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& word : words)
        out += (out.empty() ? "" : " ") + word;
    return out;
}

// False when the value stops the reading.
bool Apply(T& cfg, const TKey& key, std::string_view value) {
    // A bool is true only for "true" in any letter case, and any other text makes it false. A bad
    // colour list or an integer that is not a number returns false, so LoadFromText stops at that
    // line and keeps everything read so far.
    return std::visit(
        [&](auto member) -> bool {
            using M = std::remove_cvref_t<decltype(cfg.*member)>;
            if constexpr (std::is_same_v<M, bool>) {
                cfg.*member = UpperAscii(value) == "TRUE";
            } else if constexpr (std::is_same_v<M, std::string>) {
                cfg.*member = std::string(value);
                // Only FontName is cut, to MaxFontNameLength bytes; every other string is kept
                // whole.
                if (member == &T::FontName && cfg.FontName.size() > MaxFontNameLength)
                    cfg.FontName.resize(MaxFontNameLength);
            } else if constexpr (std::is_same_v<M, TColorList>) {
                return ParseColors(value, cfg.*member);
            } else if constexpr (std::is_same_v<M, std::vector<std::string>>) {
                cfg.*member = SplitWords(value, MaxQuickConnectHistory);
            } else {
                // Unlike a value that is not a number, an out-of-range number does not stop the
                // reading; for example, BackgroundColor=9 just keeps the old colour.
                std::int32_t v = 0;
                if (!ParseDecimal(value, v)) return false;
                // FontCharset, one byte, keeps the low byte of the number.
                if (v >= key.Min && v <= key.Max) cfg.*member = static_cast<M>(v);
            }
            return true;
        },
        key.Field);
}

std::string Format(const T& cfg, const TKey& key) {
    // The inverse of Apply: bools become TRUE or FALSE, word lists are joined with single spaces,
    // and integer members, including the one-byte FontCharset, are printed as signed decimals.
    return std::visit(
        [&](auto member) -> std::string {
            using M = std::remove_cvref_t<decltype(cfg.*member)>;
            if constexpr (std::is_same_v<M, bool>)
                return cfg.*member ? "TRUE" : "FALSE";
            else if constexpr (std::is_same_v<M, std::string>)
                // A password in the keyring leaves "Password=" empty: older versions see none.
                return member == &T::ProxyPassword && !cfg.ProxyPasswordKey.empty() ? std::string()
                                                                                    : cfg.*member;
            else if constexpr (std::is_same_v<M, TColorList>)
                return FormatColors(cfg.*member);
            else if constexpr (std::is_same_v<M, std::vector<std::string>>)
                return JoinWords(cfg.*member);
            else
                return std::to_string(static_cast<std::int32_t>(cfg.*member));
        },
        key.Field);
}

} // namespace

// The order of the preferred list wins over the order of installedFonts. With both "Consolas" and
// "courier new" installed, "Courier New" is returned, spelled as in the preferred list.
std::string DefaultFontName(const std::vector<std::string>& installedFonts) {
    for (const char* preferred : kPreferredFonts) {
        std::string wanted = UpperAscii(preferred);
        for (const std::string& installed : installedFonts)
            if (UpperAscii(installed) == wanted) return preferred;
    }
    return {};
}

TUserConfiguration::TUserConfiguration(std::vector<std::string> installedFonts)
    : FontName(korvane::DefaultFontName(installedFonts)),
      InstalledFonts(std::move(installedFonts)) {}

void TUserConfiguration::SetDefaults() {
    // The keeper and the installed fonts survive the reset. The keeper is set aside because
    // assigning a fresh object would drop it. The fonts are passed to the fresh object so that its
    // default FontName is computed from them again.
    std::shared_ptr<IPasswordKeeper> keeper = std::move(Keeper);
    *this = TUserConfiguration(std::move(InstalledFonts));
    Keeper = std::move(keeper);
}

std::string TUserConfiguration::DefaultFontName() const {
    return korvane::DefaultFontName(InstalledFonts);
}

void TUserConfiguration::LoadFromText(std::string_view text) {
    TLineReader lines(text);
    // current stays null until the first known header, so key lines before any header are ignored.
    // An unknown bracketed line does not change the section, so keys after it are looked up in the
    // last known section.
    const TSection* current = nullptr;
    std::string_view line;
    while (lines.Next(line)) {
        bool isHeader = false;
        if (!line.empty() && line.front() == '[')
            for (const TSection& section : Sections())
                if (line == section.Header) {
                    current = &section;
                    isHeader = true;
                }
        if (isHeader) continue;
        // The name is everything before the first "=", with no trimming, so "Pos_X = 5" matches no
        // key.
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || current == nullptr) continue;
        std::string_view name = line.substr(0, eq);
        for (const TKey& key : current->Keys)
            if (name == key.Name && !Apply(*this, key, line.substr(eq + 1))) return;
        // This is checked after every line of the terminal section, so an empty FontName or
        // "vt100" becomes the default font. When no preferred font is installed, that default is
        // empty again.
        if (current->Header == kTerminalHeader && (FontName.empty() || FontName == "vt100"))
            FontName = DefaultFontName();
    }
}

void TUserConfiguration::LoadFromFile(const std::string& path) {
    std::string text;
    try {
        if (!ReadFileIfExists(path, text)) return;
    } catch (const TFileError&) {
        return; // an unreadable file counts as a missing one: the current values stay
    }
    // Written before tabs were restored: the user did not ask for it.
    if (text.find(kTabsHeader) == std::string::npos) RestoreTabs = RestoreTabsNever;
    LoadFromText(text);
}

std::string TUserConfiguration::ToText() const {
    std::string out;
    const auto& sections = Sections();
    for (std::size_t s = 0; s < sections.size(); ++s) {
        out += sections[s].Header;
        // Each header and key line ends in CR LF. A blank line follows each header and separates
        // sections, with none after the last section.
        out += "\r\n\r\n";
        for (const TKey& key : sections[s].Keys) {
            out += key.Name;
            out += '=';
            out += Format(*this, key);
            out += "\r\n";
        }
        if (s + 1 < sections.size()) out += "\r\n";
    }
    return out;
}

void TUserConfiguration::SaveToFile(const std::string& path) {
    // The keeper acts before ToText, so the text includes whatever it changed. Format leaves
    // "Password=" empty whenever ProxyPasswordKey is set.
    if (Keeper) Keeper->KeepProxy(*this);
    WriteFileAtomically(path, ToText());
}

} // namespace korvane
