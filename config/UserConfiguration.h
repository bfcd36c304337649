// Every user preference of Korvane and its file settings.ini.
#pragma once

#include "config/HighlightRules.h"
#include "config/PasswordKeeper.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// A 24-bit colour with red in the low byte, green in the next, blue in the third.
using TColor = std::uint32_t;
// black, red, green, yellow, blue, magenta, cyan, white
using TColorList = std::array<TColor, 8>;

constexpr TColor MakeColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return static_cast<TColor>(red) | static_cast<TColor>(green) << 8 |
           static_cast<TColor>(blue) << 16;
}
constexpr std::uint8_t RedOf(TColor c) {
    return c & 0xFF;
}
constexpr std::uint8_t GreenOf(TColor c) {
    return (c >> 8) & 0xFF;
}
constexpr std::uint8_t BlueOf(TColor c) {
    return (c >> 16) & 0xFF;
}

inline constexpr const char* ColorNames[8] = {"Black", "Red",     "Green", "Yellow",
                                              "Blue",  "Magenta", "Cyan",  "White"};

// The font dialog of the original accepted no longer face names.
inline constexpr std::size_t MaxFontNameLength = 128;

// The first preferred terminal font among the installed monospace font names
// (compared without regard to case); "" when none is installed.
std::string DefaultFontName(const std::vector<std::string>& installedFonts);

class TUserConfiguration {
public:
    // installedFonts: the monospace font names the UI found, for DefaultFontName.
    explicit TUserConfiguration(std::vector<std::string> installedFonts = {});

    std::int32_t Pos_X = -1;
    std::int32_t Pos_Y = -1;
    std::int32_t Size_X = -1;
    std::int32_t Size_Y = -1;
    std::int32_t Interface_Kind = 1;
    bool Show_toolbar = true;
    bool Show_SnippetsBar = true;
    bool Show_DirTab = true;
    bool Show_QuickBar = false;
    bool Show_StatusBar = true;
    bool Maximize_OnStart = true;
    std::int32_t FileViewWidth = 220;
    bool CopyOnSelect = true;
    bool PasteMiddle = true;
    // The host's window title (OSC 0/2) becomes the window's caption too.
    bool ShowHostTitle = false;
    std::int32_t Last_connection = -1;
    std::int32_t AutoConnect_To = -1;
    bool Is_AutoReConnect = false;
    bool AutoSnippets = true;
    bool MainFormCloseWarning = true;
    bool DisconnectWarning = true;
    bool OpenInTabs = true;
    bool Terminal_auto_detect = true;
    std::int32_t Terminal_size_X = 80;
    std::int32_t ScrollbackBuffer_size = 1000;
    std::string FontName;
    std::int32_t FontSize = 10;
    std::uint8_t FontCharset = 1;
    std::int32_t BackgroundColor = 7;
    std::int32_t ForegroundColor = 0;
    TColorList Colors = {MakeColor(0, 0, 0),     MakeColor(255, 0, 0),    MakeColor(0, 255, 0),
                         MakeColor(255, 255, 0), MakeColor(0, 0, 255),    MakeColor(255, 0, 255),
                         MakeColor(0, 255, 255), MakeColor(255, 255, 255)};
    TColorList Colors_fade = {MakeColor(0, 0, 0),     MakeColor(192, 0, 0),
                              MakeColor(0, 192, 0),   MakeColor(192, 192, 0),
                              MakeColor(0, 0, 192),   MakeColor(192, 0, 192),
                              MakeColor(0, 192, 192), MakeColor(192, 192, 192)};
    // Colours 8..15 of the xterm type (SGR 90-97, 100-107), in the order of the eight:
    // lighter than the saturated eight, so that bright text differs from normal text.
    TColorList Colors_bright = {MakeColor(127, 127, 127), MakeColor(255, 85, 85),
                                MakeColor(85, 255, 85),   MakeColor(255, 255, 85),
                                MakeColor(92, 92, 255),   MakeColor(255, 85, 255),
                                MakeColor(85, 255, 255),  MakeColor(255, 255, 255)};
    // The host may put text on the clipboard (OSC 52); it can never read it.
    bool AllowClipboardWrite = false;
    // The host may switch the terminal between 80 and 132 columns (DECCOLM).
    bool AllowColumnSwitch = false;
    std::int32_t Proxy_type = 0;
    std::string ProxyHostname;
    std::int32_t ProxyPort = 0;
    std::string ProxyLogin;
    std::string ProxyPassword; // plain text in the file (kept 0600) unless in the keyring
    // The local folder of the last download, offered for the next one (bytes, as the
    // file system names it).
    std::string LastDownloadFolder;
    // What the quick connect field opened, newest first (MaxQuickConnectHistory).
    std::vector<std::string> QuickConnectHistory;
    // The proxy password's item in the desktop keyring; "" when the file holds it.
    std::string ProxyPasswordKey;
    // Saved passwords go to the desktop keyring when one runs.
    bool UseKeyring = true;
    // The pane commands' keys the user changed (config/PaneKeys.h); empty: the defaults.
    std::string PaneKeys;
    // The tabs open when Korvane last closed or was killed come back at start: never,
    // after a question, or always. On for new config folders only: a settings file from
    // before this setting reads as never.
    enum : std::int32_t { RestoreTabsNever = 0, RestoreTabsAsk = 1, RestoreTabsAlways = 2 };
    std::int32_t RestoreTabs = RestoreTabsAlways;
    // Restored tabs all connect at once; otherwise each one when it is first shown.
    bool RestoreConnectAll = false;
    // Each restored pane shows its screen and scrollback again, kept (packed) at exit.
    bool RestoreScrollback = false;
    // Highlighting rules of every tab (config/HighlightRules.h); a new file has the
    // examples, off.
    std::string HighlightRules = FormatHighlightRules(ExampleHighlightRules());

    void SetDefaults();
    std::string DefaultFontName() const;

    // Reads over the current values; a missing or unreadable file changes nothing.
    void LoadFromFile(const std::string& path);
    // Writes the whole file atomically with mode 0600, after the password keeper (when
    // there is one) has taken or given back the proxy password. Throws TFileError.
    void SaveToFile(const std::string& path);

    // None keeps the proxy password in the file. SetDefaults keeps it.
    void SetPasswordKeeper(std::shared_ptr<IPasswordKeeper> keeper) { Keeper = std::move(keeper); }
    [[nodiscard]] IPasswordKeeper* PasswordKeeper() const { return Keeper.get(); }

    // The reader and writer on text, as the file holds it.
    void LoadFromText(std::string_view text);
    std::string ToText() const;

private:
    std::vector<std::string> InstalledFonts;
    std::shared_ptr<IPasswordKeeper> Keeper;
};

} // namespace korvane
