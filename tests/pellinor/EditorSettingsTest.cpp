// pellinor.ini: defaults, the negative-means-screen-minus rule, the reader's
// tolerance, and writing that keeps what it does not own.
#include "pellinor/EditorSettings.h"

#include "config/AtomicFile.h"
#include "pellinor/IniFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace korvane {
namespace {

using test::TTempFolder;

// A positive setting is the extent itself, and a negative one is added to the screen size, so -300
// on 1280 gives 980. Zero, or any result below kMinimumWindowExtent such as 1280 - 5000, gives the
// minimum.
TEST(EditorSettings, WindowExtentFromSetting) {
    struct Case {
        int Setting, Screen, Expected;
    };
    const Case cases[] = {
        {900, 1280, 900},  // a positive value is the size itself
        {-300, 1280, 980}, // negative: screen minus
        {-200, 800, 600},  // the default on the offscreen screen
        {0, 1280, kMinimumWindowExtent},
        {-5000, 1280, kMinimumWindowExtent}, // never less than a usable window
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveWindowExtent(c.Setting, c.Screen), c.Expected)
            << c.Setting << " on " << c.Screen;
}

// A settings file that does not exist is not an error: every field keeps its default.
TEST(EditorSettings, MissingFileGivesDefaults) {
    TTempFolder dir{"editor-settings"};
    TEditorSettings s;
    s.Load(dir.File("pellinor.ini"));
    EXPECT_EQ(s.FontFace, "Courier New");
    EXPECT_EQ(s.FontSize, -14);
    EXPECT_EQ(s.FontColor, 0);
    EXPECT_EQ(s.AppWidth, -200);
    EXPECT_EQ(s.AppHeight, -200);
    EXPECT_EQ(s.Top, 50);
    EXPECT_EQ(s.Left, 150);
}

TEST(EditorSettings, ReaderTakesWhatIsValidAndDefaultsTheRest) {
    TTempFolder dir{"editor-settings"};
    // [Size] and [Font] Size are different entries; names ignore letter case;
    // a value that is no whole number keeps the default.
    WriteFileAtomically(
        dir.File("pellinor.ini"),
        "; comment\n[font]\nFACE = Liberation Mono \nsize=-20\nColor=abc\n"
        "[Size]\r\nAppWidth=900\r\nAppHeight=12x\r\n[Position]\rTop=-7\rLeft=+33\r");
    // The text mixes LF, CR LF and bare CR line ends, and the reader splits on all three. The face
    // is trimmed of its surrounding blanks, and a leading plus sign is accepted, so +33 becomes
    // 33.
    TEditorSettings s;
    s.Load(dir.File("pellinor.ini"));
    EXPECT_EQ(s.FontFace, "Liberation Mono");
    EXPECT_EQ(s.FontSize, -20);
    EXPECT_EQ(s.FontColor, 0);
    EXPECT_EQ(s.AppWidth, 900);
    EXPECT_EQ(s.AppHeight, -200);
    EXPECT_EQ(s.Top, -7);
    EXPECT_EQ(s.Left, 33);
}

// Save rewrites only its own keys. A foreign section and a comment survive, and Face's old value
// is replaced in place under its comment. Every line is written with CR LF, and the file ends up
// with mode 0600 even though it was created 0644.
TEST(EditorSettings, SaveRoundTripsKeepsForeignLinesAndIsPrivate) {
    TTempFolder dir{"editor-settings"};
    const std::string path = dir.File("pellinor.ini");
    WriteFileAtomically(path, "[Other]\nKeep=1\n[Font]\n; mine\nFace=Old\n", 0644);
    TEditorSettings s;
    s.FontFace = "DejaVu Sans Mono";
    s.FontSize = -17;
    s.FontColor = 0x0000FF;
    s.AppWidth = 640;
    s.AppHeight = -100;
    s.Top = 10;
    s.Left = 20;
    s.Save(path);

    TEditorSettings back;
    back.Load(path);
    EXPECT_EQ(back.FontFace, "DejaVu Sans Mono");
    EXPECT_EQ(back.FontSize, -17);
    EXPECT_EQ(back.FontColor, 0x0000FF);
    EXPECT_EQ(back.AppWidth, 640);
    EXPECT_EQ(back.AppHeight, -100);
    EXPECT_EQ(back.Top, 10);
    EXPECT_EQ(back.Left, 20);

    std::string text;
    ASSERT_TRUE(ReadWholeFile(path, text));
    EXPECT_NE(text.find("[Other]\r\nKeep=1\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("; mine\r\nFace=DejaVu Sans Mono\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Old"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// CR and LF in a value each become a space, so an embedded section header cannot start a line of
// its own. "Evil\r\n[Size]…" reads back as "Evil  [Size] …", with two spaces.
TEST(IniFile, ValueWithLineBreakStaysOneLine) {
    TIniFile ini;
    ini.WriteString("Font", "Face", "Evil\r\n[Size]\nAppWidth=1");
    TIniFile back;
    back.Parse(ini.Text());
    EXPECT_FALSE(back.ReadString("Size", "AppWidth").has_value());
    EXPECT_EQ(back.ReadString("Font", "Face").value_or(""), "Evil  [Size] AppWidth=1");
}

// Only optional surrounding blanks, an optional sign and decimal digits within the range of int
// parse. Fractions, hex, a bare sign and values beyond int give no value.
TEST(IniFile, WholeNumbers) {
    struct Case {
        const char* Text;
        std::optional<int> Expected;
    };
    const Case cases[] = {
        {"12", 12},
        {" -14 ", -14},
        {"+7", 7},
        {"", std::nullopt},
        {"1.5", std::nullopt},
        {"0x10", std::nullopt},
        {"99999999999", std::nullopt},
        {"-", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseWholeNumber(c.Text), c.Expected) << c.Text;
}

} // namespace
} // namespace korvane
