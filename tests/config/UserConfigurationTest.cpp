/*
 * Checks how TUserConfiguration writes and reads its settings file: the exact text a default
 * instance saves, how a file is applied over the values already held, which bad lines are skipped
 * and which stop the reading, how the tab-restore setting depends on whether a file existed, and
 * how the default font name is chosen. Most checks compare the ToText output of two instances, so
 * an unexpected change to any field shows up as a difference in the text.
 */
#include "config/UserConfiguration.h"

#include "config/AtomicFile.h"
#include "config/QuickConnect.h"
#include "tests/support/TempFolder.h"

#include <functional>
#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::test;

namespace {

// The fonts handed to each instance as available; DefaultFontName picks the default FontName from
// them by its own order of preference, as the last test shows.
const std::vector<std::string> kFonts = {"Noto Sans Mono", "DejaVu Sans Mono"};

// The exact bytes a default instance saves: CRLF line ends, a blank line after each header and
// between sections, booleans as TRUE or FALSE, and each palette as eight r,g,b groups, each closed
// by a semicolon. The FontName value is split over two literals only for width and is one line.
const char* const kDefaultFile =
    "[Main Window settings]\r\n\r\n"
    "Pos_X=-1\r\nPos_Y=-1\r\nSize_X=-1\r\nSize_Y=-1\r\nMaximize_OnStart=TRUE\r\n\r\n"
    "[User-Interface settings]\r\n\r\n"
    "Interface_Kind=1\r\nShow_toolbar=TRUE\r\nShow_SnippetsBar=TRUE\r\nShow_DirTab=TRUE\r\n"
    "Show_QuickBar=FALSE\r\nShow_StatusBar=TRUE\r\nFileViewWidth=220\r\nCopyOnSelect=TRUE\r\n"
    "PasteMiddle=TRUE\r\nShowHostTitle=FALSE\r\n\r\n"
    "[UserConnection settings]\r\n\r\n"
    "Last_connection=-1\r\nAutoConnect_To=-1\r\nIs_AutoReConnect=FALSE\r\nOpenInTabs=TRUE\r\n"
    "MainFormCloseWarning=TRUE\r\nDisconnectWarning=TRUE\r\n\r\n"
    "[Snippets settings]\r\n\r\n"
    "AutoSnippets=TRUE\r\n\r\n"
    "[Terminal settings]\r\n\r\n"
    "Terminal_auto_detect=TRUE\r\nTerminal_size_X=80\r\nScrollbackBuffer_size=1000\r\n"
    "FontName=DejaVu Sans "
    "Mono\r\nFontSize=10\r\nFontCharset=1\r\nBackgroundColor=7\r\nForegroundColor=0\r\n"
    "Colors=0,0,0;255,0,0;0,255,0;255,255,0;0,0,255;255,0,255;0,255,255;255,255,255;\r\n"
    "Colors_fade=0,0,0;192,0,0;0,192,0;192,192,0;0,0,192;192,0,192;0,192,192;192,192,192;\r\n"
    "AllowClipboardWrite=FALSE\r\nAllowColumnSwitch=FALSE\r\n"
    "Colors_bright=127,127,127;255,85,85;85,255,85;255,255,85;92,92,255;255,85,255;85,255,255;"
    "255,255,255;\r\n\r\n"
    "[Proxy settings]\r\n\r\n"
    "Proxy_type=0\r\nHostname=\r\nPort=0\r\nLogin=\r\nPassword=\r\nLastDownloadFolder=\r\n"
    "QuickConnectHistory=\r\n"
    "PasswordInKeyring=\r\nUseKeyring=TRUE\r\nPaneKeys=\r\n"
    "HighlightRules=0010,dc322f,,\\b(error|failed|fatal)\\b;0010,b58900,,\\bwarn(ing)?\\b;"
    "0101,268bd2,,\\b(25[0-5]|2[0-4]\\d|1?\\d?\\d)(\\.(25[0-5]|2[0-4]\\d|1?\\d?\\d)){3}"
    "\\b\r\n\r\n"
    "[Tabs settings]\r\n\r\n"
    "RestoreTabs=2\r\nRestoreConnectAll=FALSE\r\nRestoreScrollback=FALSE\r\n";

} // namespace

TEST(UserConfiguration, DefaultFileIsExactAndReadsBackAsDefaults) {
    TTempFolder dir;
    TUserConfiguration cfg(kFonts);
    cfg.SaveToFile(dir.File("settings.ini"));
    std::string written;
    ASSERT_TRUE(ReadWholeFile(dir.File("settings.ini"), written));
    EXPECT_EQ(written, kDefaultFile);
    // The leading CRLF ties the match to the start of a line, so only a key spelled exactly Colors
    // can satisfy it.
    EXPECT_NE(written.find("\r\nColors=0,0,0;255,0,0;0,255,0;255,255,0;0,0,255;255,0,255;0,255,255;"
                           "255,255,255;\r\n"),
              std::string::npos);
    // Owner read and write only, since the file can carry the proxy login and password.
    EXPECT_EQ(ModeOf(dir.File("settings.ini")), 0600u);

    TUserConfiguration other(kFonts);
    other.Pos_X = 5;
    other.FontName = "x";
    other.Colors[3] = 0;
    // Each value changed above has a key in the saved file, so the final text equals the default
    // file only if SetDefaults and the load together return every one of them to its default.
    other.SetDefaults();
    other.LoadFromFile(dir.File("settings.ini"));
    EXPECT_EQ(other.ToText(), kDefaultFile);
}

// Each file is read over the defaults; the expectation edits a default instance.
TEST(UserConfiguration, ReaderRules) {
    // Expect edits a default instance into what the file should yield; comparing the ToText of
    // both compares every field, so a case also fails if the reader touched a field it should have
    // left.
    struct TCase {
        const char* Name;
        std::string File;
        std::function<void(TUserConfiguration&)> Expect;
    };
    // Font name rules from the cases below: vt100 and an empty name are ignored, but the
    // comparison is exact, so VT100 is kept; 200 f characters come back cut to 128.
    const std::string term = "[Terminal settings]\r\n";
    // Headers and keys match byte for byte, so other case or a trailing space makes them unknown,
    // and keys before any header or under another section are ignored. An unknown bracketed line
    // leaves the earlier section current. A non-numeric or too large number stops the whole
    // reading; 2147483648 is one past the largest 32-bit int.
    const TCase cases[] = {
        {"one key", term + "FontSize=12\r\n", [](auto& c) { c.FontSize = 12; }},
        {"booleans by upper-case TRUE",
         "[UserConnection "
         "settings]\nIs_AutoReConnect=true\nOpenInTabs=1\nMainFormCloseWarning=yes\n"
         "[Main Window settings]\nMaximize_OnStart= TRUE\n",
         [](auto& c) {
             // true, True and TRUE all set a flag, while 1, yes and TRUE after a space read as
             // false, so the three flags that default to TRUE end false.
             c.Is_AutoReConnect = true;
             c.OpenInTabs = false;
             c.MainFormCloseWarning = false;
             c.Maximize_OnStart = false;
         }},
        {"True", "[UserConnection settings]\r\nIs_AutoReConnect=True\r\n",
         [](auto& c) { c.Is_AutoReConnect = true; }},
        {"TRUE", "[UserConnection settings]\r\nIs_AutoReConnect=TRUE\r\n",
         [](auto& c) { c.Is_AutoReConnect = true; }},
        {"vt100 and empty font names", term + "FontName=vt100\r\nFontSize=9\r\nFontName=\r\n",
         [](auto& c) { c.FontSize = 9; }},
        {"font name compared exactly", term + "FontName=VT100\r\n",
         [](auto& c) { c.FontName = "VT100"; }},
        {"font name cut", term + "FontName=" + std::string(200, 'f') + "\r\n",
         [](auto& c) { c.FontName = std::string(128, 'f'); }},
        {"unknown bracketed line keeps the section",
         "[User-Interface settings]\r\n[Something else]\r\nShow_toolbar=FALSE\r\n",
         [](auto& c) { c.Show_toolbar = false; }},
        {"header compared byte for byte",
         "[user-interface settings]\r\nShow_toolbar=FALSE\r\n"
         "[Proxy settings] \r\nHostname=h\r\n",
         [](auto&) {}},
        {"bad number stops the reading",
         "[Main Window settings]\r\nPos_Y=4\r\nPos_X=abc\r\nSize_X=5\r\n" + term +
             "FontSize=12\r\n",
         [](auto& c) { c.Pos_Y = 4; }},
        {"number too large stops the reading",
         term + "FontSize=2147483648\r\nTerminal_size_X=90\r\n", [](auto&) {}},
        {"one colour entry sets it and stops", term + "Colors=1,2,3;\r\nFontSize=12\r\n",
         [](auto& c) { c.Colors[0] = MakeColor(1, 2, 3); }},
        {"colour components modulo 256, text after the eighth ignored",
         term + "Colors_fade=256,257,-1;1,1,1;2,2,2;3,3,3;4,4,4;5,5,5;6,6,6;7,7,7;junk\r\nFontSize="
                "11\r\n",
         [](auto& c) {
             // Each component is taken modulo 256: 256 gives 0, 257 gives 1, -1 gives 255. With
             // all eight groups read, the junk after them is ignored and the FontSize line is
             // still read, unlike after the single-group Colors line above.
             c.Colors_fade = {MakeColor(0, 1, 255), MakeColor(1, 1, 1), MakeColor(2, 2, 2),
                              MakeColor(3, 3, 3),   MakeColor(4, 4, 4), MakeColor(5, 5, 5),
                              MakeColor(6, 6, 6),   MakeColor(7, 7, 7)};
             c.FontSize = 11;
         }},
        {"colour entry without green stops", term + "Colors=9;1,1,1;\r\nFontSize=12\r\n",
         [](auto&) {}},
        {"value keeps everything after the first =, untrimmed",
         "[Proxy settings]\r\nHostname=a=b\r\nLogin= bob \r\nPassword=p=w\r\n",
         [](auto& c) {
             // Only the first = splits key from value, and the spaces around bob are kept.
             c.ProxyHostname = "a=b";
             c.ProxyLogin = " bob ";
             c.ProxyPassword = "p=w";
         }},
        {"the download folder, bytes as they are",
         "[Proxy settings]\r\nPassword=p\r\nLastDownloadFolder=/data/d\xe9j\xe0 vu\r\n",
         [](auto& c) {
             // The non-UTF-8 bytes of the folder come back unchanged.
             c.ProxyPassword = "p";
             c.LastDownloadFolder = "/data/d\xe9j\xe0 vu";
         }},
        {"quick connect history: runs of spaces between entries, at most the bound kept",
         "[Proxy settings]\r\nQuickConnectHistory= a@b:2  [::1]:22 telnet://h " +
             [] {
                 std::string more;
                 for (int i = 0; i < 30; ++i)
                     more += " h" + std::to_string(i);
                 return more;
             }() +
             "\r\n",
         [](auto& c) {
             // Leading and doubled spaces yield no empty entries; after the three given entries,
             // the h names fill up to MaxQuickConnectHistory in order and the rest are dropped.
             c.QuickConnectHistory = {"a@b:2", "[::1]:22", "telnet://h"};
             for (int i = 0; c.QuickConnectHistory.size() < MaxQuickConnectHistory; ++i)
                 c.QuickConnectHistory.push_back("h" + std::to_string(i));
         }},
        {"keys outside their section or before any header",
         "FontSize=12\r\n[Proxy settings]\r\nFontSize=13\r\n"
         "fontsize=14\r\nPort=8080\r\n",
         [](auto& c) { c.ProxyPort = 8080; }},
        {"colour index out of range is skipped, reading goes on",
         term + "BackgroundColor=9\r\nForegroundColor=-1\r\nFontSize=12\r\nForegroundColor=4\r\n",
         [](auto& c) {
             // 9 and -1 are skipped without stopping the reading, unlike a bad number, so FontSize
             // and the second ForegroundColor line still apply.
             c.FontSize = 12;
             c.ForegroundColor = 4;
         }},
        // Files written before a key existed hold none: the default stays.
        {"new keys, read where they are, default when missing",
         "[User-Interface settings]\r\nPasteMiddle=FALSE\r\nShowHostTitle=TRUE\r\n" + term +
             "Colors_fade=1,1,1;1,1,1;1,1,1;1,1,1;1,1,1;1,1,1;1,1,1;1,1,1;\r\n"
             "AllowClipboardWrite=true\r\nAllowColumnSwitch=TRUE\r\n"
             "Colors_bright=2,2,2;2,2,2;2,2,2;2,2,2;2,2,2;2,2,2;2,2,2;2,2,2;\r\n",
         [](auto& c) {
             c.PasteMiddle = false;
             c.ShowHostTitle = true;
             c.Colors_fade.fill(MakeColor(1, 1, 1));
             c.AllowClipboardWrite = true;
             c.AllowColumnSwitch = true;
             c.Colors_bright.fill(MakeColor(2, 2, 2));
         }},
        {"an old file without the new keys", "[User-Interface settings]\r\nPasteMiddle=FALSE\r\n",
         [](auto& c) { c.PasteMiddle = false; }},
        {"LF line ends and a last line without end",
         "[Main Window settings]\nPos_X=10\n\n[Terminal settings]\nFontCharset=300",
         [](auto& c) {
             // LF ends, an empty line and a last line without an end are all read; FontCharset 300
             // comes back as 44, which is 300 - 256.
             c.Pos_X = 10;
             c.FontCharset = 44;
         }},
    };
    for (const TCase& tc : cases) {
        TUserConfiguration got(kFonts);
        got.LoadFromText(tc.File);
        TUserConfiguration want(kFonts);
        tc.Expect(want);
        EXPECT_EQ(got.ToText(), want.ToText()) << tc.Name;
    }
}

TEST(UserConfiguration, ReloadKeepsMissingKeysAndSurvivesBadFiles) {
    TTempFolder dir;
    TUserConfiguration cfg(kFonts);
    cfg.FontSize = 20;
    cfg.FontName = "";
    WriteRaw(dir.File("settings.ini"),
             "[Main Window settings]\r\nPos_X=3\r\n[Terminal settings]\r\nFontSize=14\r\n");
    // The load goes over the held values: only keys found in the file change.
    cfg.LoadFromFile(dir.File("settings.ini"));
    EXPECT_EQ(cfg.Pos_X, 3);
    EXPECT_EQ(cfg.FontSize, 14);
    EXPECT_EQ(cfg.FontName,
              "DejaVu Sans Mono"); // an empty name is replaced in the terminal section

    const std::string before = cfg.ToText();
    cfg.LoadFromFile(dir.File("missing.ini"));
    std::filesystem::create_directory(dir.File("folder.ini"));
    cfg.LoadFromFile(
        dir.File("folder.ini")); // exists but cannot be read: no error, nothing changes
    EXPECT_EQ(cfg.ToText(), before);

    // Saving into a folder that does not exist has to throw TFileError.
    EXPECT_THROW(cfg.SaveToFile(dir.File("no/such/settings.ini")), TFileError);
}

// Restoring tabs is on for a new config folder, off for one whose settings came before it.
TEST(UserConfiguration, RestoreTabsOnlyForNewConfigFolders) {
    TTempFolder dir;
    TUserConfiguration fresh(kFonts);
    // No settings.ini exists in this folder, which marks a new config folder, so restoring tabs
    // comes out as RestoreTabsAlways.
    fresh.LoadFromFile(dir.File("settings.ini"));
    EXPECT_EQ(fresh.RestoreTabs, TUserConfiguration::RestoreTabsAlways);

    WriteRaw(dir.File("old.ini"), "[Main Window settings]\r\nPos_X=3\r\n");
    TUserConfiguration old(kFonts);
    // A file without RestoreTabs counts as written before the key existed, and that turns
    // restoring off.
    old.LoadFromFile(dir.File("old.ini"));
    EXPECT_EQ(old.RestoreTabs, TUserConfiguration::RestoreTabsNever);

    // 0, 1 and 2 are taken as written; 3 and -1 lie outside that range and come out as 2.
    const std::pair<const char*, std::int32_t> values[] = {
        {"0", 0}, {"1", 1}, {"2", 2}, {"3", 2}, {"-1", 2}};
    for (const auto& [value, want] : values) {
        WriteRaw(dir.File("new.ini"), std::string("[Tabs settings]\r\nRestoreTabs=") + value +
                                          "\r\nRestoreConnectAll=TRUE\r\n");
        TUserConfiguration read(kFonts);
        read.LoadFromFile(dir.File("new.ini"));
        EXPECT_EQ(read.RestoreTabs, want) << value;
        EXPECT_TRUE(read.RestoreConnectAll);
    }
}

TEST(UserConfiguration, DefaultFontNamePrefersTheListedOrderWithoutCase) {
    // Matching ignores case and returns DefaultFontName's own spelling, so monospace gives
    // Monospace; when several match, its own order wins over the list's, and with no match the
    // name is empty.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, ""},
        {{"Arial", "Sans"}, ""},
        {{"DejaVu Sans Mono", "courier new"}, "Courier New"},
        {{"Consolas", "COURIER"}, "Courier"},
        {{"Monospace", "Liberation Mono"}, "Liberation Mono"},
        {{"monospace"}, "Monospace"},
    };
    for (const auto& [fonts, want] : cases)
        EXPECT_EQ(DefaultFontName(fonts), want) << want;
    EXPECT_EQ(TUserConfiguration().FontName, "");
}
