// The settings and colour dialogs between TUserConfiguration and real widgets.
#include "dialogs/SettingsDialog.h"

#include "DialogTestSupport.h"
#include "config/ColorPresets.h"
#include "dialogs/HighlightRulesPage.h"
#include "ui/ColorSwatch.h"
#include "view/TerminalView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace korvane {
namespace {

using test::ReadFile;
using test::TScriptedPrompts;

// Picks the entry by its text as a user would. setCurrentIndex alone does not emit activated, so
// the signal is raised by hand to run whatever the dialog ties to it. A missing text fails the
// assertion, which returns from this helper only.
void Choose(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// Every field away from its default.
TUserConfiguration Changed() {
    TUserConfiguration s;
    s.Interface_Kind = 0;
    s.Show_toolbar = false;
    s.Show_SnippetsBar = false;
    s.Show_DirTab = false;
    s.Show_QuickBar = true;
    s.PaneKeys = "SplitRight=Ctrl+Alt+S;ClosePane=";
    s.HighlightRules = FormatHighlightRules({{"fail;ed", true, false, 0xff0000, 0x000080, true},
                                             {"ok", false, true, {}, {}, false, true}});
    s.Show_StatusBar = false;
    s.CopyOnSelect = false;
    s.PasteMiddle = false;
    s.ShowHostTitle = true;
    s.AllowClipboardWrite = true;
    s.AllowColumnSwitch = true;
    // Shown as "second": the auto-connect list puts "None" first, so the entry index is this value
    // plus one.
    s.AutoConnect_To = 1;
    s.Is_AutoReConnect = true;
    s.AutoSnippets = false;
    s.MainFormCloseWarning = false;
    s.DisconnectWarning = false;
    s.Terminal_auto_detect = false;
    s.Terminal_size_X = 132;
    s.ScrollbackBuffer_size = 5000;
    s.FontName = "DejaVu Sans Mono";
    s.FontSize = 13;
    s.FontCharset = 0;
    // Colour numbers: 4 shows as "Blue" and 3 as "Yellow" in LoadShowsTheSettings.
    s.BackgroundColor = 4;
    s.ForegroundColor = 3;
    s.Colors[1] = MakeColor(1, 2, 3);
    s.Colors_fade[7] = MakeColor(4, 5, 6);
    s.Colors_bright[3] = MakeColor(7, 8, 9);
    // 5 is the number the proxy list gives "SOCKS4a"; see ProxyEntriesMapToTheirNumbers.
    s.Proxy_type = 5;
    s.ProxyHostname = "proxy=host";
    s.ProxyPort = 1080;
    s.ProxyLogin = "pl";
    s.ProxyPassword = "pp";
    s.RestoreTabs = TUserConfiguration::RestoreTabsAsk;
    s.RestoreConnectAll = true;
    s.RestoreScrollback = true;
    return s;
}

// Colors is declared before Form so it is built first, because Form is constructed with it. SetUp
// feeds the auto-connect list from Names through ConnectionNames.
class SettingsDialog : public ::testing::Test {
protected:
    TFormColorSettings Colors;
    TFormSettings Form{Colors};
    std::vector<std::string> Names{"first", "second"};

    void SetUp() override {
        Form.ConnectionNames = [this] { return Names; };
    }
};

TEST_F(SettingsDialog, EverySettingSurvivesTheDialog) {
    // Runs once with the defaults and once with every field changed, so a field the dialog fails
    // to copy shows up in at least one of the two runs.
    for (const TUserConfiguration& original : {TUserConfiguration(), Changed()}) {
        Form.LoadFromConfiguration(original);
        TUserConfiguration back;
        // back starts unlike both originals, so a font name the save leaves out makes the texts
        // differ even in the default run.
        back.FontName = "other";
        Form.SaveToConfiguration(back);
        // ToText compares the whole configuration at once, including fields the test does not
        // name.
        EXPECT_EQ(back.ToText(), original.ToText());
    }
}

TEST_F(SettingsDialog, LoadShowsTheSettings) {
    Form.LoadFromConfiguration(Changed());
    EXPECT_EQ(Form.Edit_font->text(), "DejaVu Sans Mono, 13pt");
    EXPECT_EQ(Form.Edit_background->text(), "Blue");
    EXPECT_EQ(Form.Edit_foreground->text(), "Yellow");
    EXPECT_EQ(Form.cb_proxytype->currentText(), "SOCKS4a");
    EXPECT_EQ(Form.combo_autoconnect->currentText(), "second");
    // Three entries: "None" and the two names from the fixture.
    EXPECT_EQ(Form.combo_autoconnect->count(), 3);
    EXPECT_EQ(Form.combo_autoconnect->itemText(0), "None");
    EXPECT_EQ(Form.combo_restore_tabs->currentText(), "ask");
    // Both rows offer the normal colours.
    EXPECT_EQ(Form.Swatches[1]->Color(), MakeColor(1, 2, 3));
    // Index 9 is the second row's colour 1, and it still shows Colors[1], not a fade colour.
    EXPECT_EQ(Form.Swatches[9]->Color(), MakeColor(1, 2, 3));
    EXPECT_EQ(Form.edit_prx_password->echoMode(), QLineEdit::Password);
}

// A field holding text that is no number stops SaveToConfiguration at that field. Settings copied
// before it take the changed values, and settings after it keep those of the fresh configuration
// s. Each case's flags name the first later settings it checks.
TEST_F(SettingsDialog, ANumberFieldOfTextStopsTheCopyThere) {
    struct Case {
        QLineEdit* Field;
        bool AutoDetectStored; // copied right after the scrollback size
        bool FontStored;       // after the columns
        bool LoginStored;      // after the proxy port
    } cases[] = {
        {Form.Edit_scrollbacksize, false, false, false},
        {Form.Edit_terminal_x, true, false, false},
        {Form.edit_prx_port, true, true, false},
    };
    const TUserConfiguration changed = Changed();
    for (const auto& c : cases) {
        // Each case starts from the changed settings, so only the one bad field differs.
        Form.LoadFromConfiguration(changed);
        c.Field->setText("many");
        TUserConfiguration s;
        Form.SaveToConfiguration(s);
        SCOPED_TRACE(c.Field->objectName().toStdString() + c.Field->text().toStdString());
        // Always copied: the interface style, the view flags, copy and paste.
        EXPECT_EQ(s.Interface_Kind, 0);
        EXPECT_FALSE(s.Show_toolbar);
        EXPECT_TRUE(s.Show_QuickBar);
        EXPECT_FALSE(s.CopyOnSelect);
        EXPECT_FALSE(s.PasteMiddle);
        // Trace for Edit_terminal_x: auto-detect comes before the columns and is copied (false).
        // The font comes after them and is not copied, so s keeps the fresh font name and colours.
        EXPECT_EQ(s.Terminal_auto_detect, !c.AutoDetectStored);
        EXPECT_EQ(s.FontName == changed.FontName, c.FontStored);
        EXPECT_EQ(s.Colors == changed.Colors, c.FontStored);
        EXPECT_EQ(s.ProxyLogin == changed.ProxyLogin, c.LoginStored);
        // The last settings of the list are never reached.
        EXPECT_EQ(s.AutoConnect_To, -1);
        EXPECT_TRUE(s.AutoSnippets);
    }
}

TEST_F(SettingsDialog, ValuesWithoutAnEntry) {
    TUserConfiguration s;
    s.AutoConnect_To = 5; // beyond the list
    s.Proxy_type = 4;     // never produced by the list
    s.ProxyPort = 0;
    // Loaded first so the proxy list already shows an entry other than its first. The next load
    // finds no entry for 4 and leaves that one standing.
    Form.LoadFromConfiguration(Changed()); // the list shows "SOCKS4a" before
    Form.LoadFromConfiguration(s);
    // 5 has no entry, because the list holds only "None" and two names, so nothing is selected.
    EXPECT_EQ(Form.combo_autoconnect->currentIndex(), -1);
    EXPECT_EQ(Form.cb_proxytype->currentText(), "SOCKS4a");
    // Port 0 shows as an empty field.
    EXPECT_EQ(Form.edit_prx_port->text(), "");
    TUserConfiguration back;
    // 99 proves the save writes the port: the empty field comes back as 0.
    back.ProxyPort = 99;
    Form.SaveToConfiguration(back);
    // -2 is the selected index -1 less one, the reverse of showing value v at entry v + 1.
    EXPECT_EQ(back.AutoConnect_To, -2);
    // The unmatched type comes back as loaded, although the list shows "SOCKS4a", whose number is
    // 5.
    EXPECT_EQ(back.Proxy_type, 4);
    EXPECT_EQ(back.ProxyPort, 0);
}

// The numbers do not follow the list's order, so each entry is chosen and saved on its own.
TEST_F(SettingsDialog, ProxyEntriesMapToTheirNumbers) {
    const std::pair<const char*, int> cases[] = {{"None", 0},    {"HTTP", 3},
                                                 {"SOCKS4", 1},  {"SOCKS5", 2},
                                                 {"SOCKS4a", 5}, {"Take settings from system", 6}};
    Form.LoadFromConfiguration(TUserConfiguration());
    for (const auto& [text, value] : cases) {
        // Choose raises activated, the signal a user's pick sends.
        Choose(Form.cb_proxytype, text);
        TUserConfiguration s;
        Form.SaveToConfiguration(s);
        EXPECT_EQ(s.Proxy_type, value) << text;
    }
}

TEST_F(SettingsDialog, SwatchesPickBackgroundAndForeground) {
    Form.LoadFromConfiguration(TUserConfiguration());
    QTest::mouseClick(Form.Swatches[3], Qt::LeftButton);     // background row
    QTest::mouseClick(Form.Swatches[8 + 1], Qt::LeftButton); // foreground row
    // A swatch's place within its row is the colour number: 3 is "Yellow", and 9 - 8 = 1 is "Red".
    EXPECT_EQ(Form.Edit_background->text(), "Yellow");
    EXPECT_EQ(Form.Edit_foreground->text(), "Red");
    TUserConfiguration s;
    Form.SaveToConfiguration(s);
    EXPECT_EQ(s.BackgroundColor, 3);
    EXPECT_EQ(s.ForegroundColor, 1);
}

TEST_F(SettingsDialog, FontDialogOffersFixedPitchFonts) {
    Form.LoadFromConfiguration(TUserConfiguration());
    TScriptedPrompts prompts;
    // The font request arrives through the prompt hook with kind "fixed-font". The answer is
    // returned as the user's pick of a 12pt font.
    prompts.Values = [](const TValueRequest& r) -> std::optional<QVariant> {
        EXPECT_EQ(r.Kind, "fixed-font");
        return QVariant(QFont("DejaVu Sans Mono", 12));
    };
    Form.SB_changefont->click();
    // The field shows the name, a comma, then the size followed by "pt".
    EXPECT_EQ(Form.Edit_font->text(), "DejaVu Sans Mono, 12pt");
    TUserConfiguration s;
    Form.SaveToConfiguration(s);
    EXPECT_EQ(s.FontName, "DejaVu Sans Mono");
    EXPECT_EQ(s.FontSize, 12);
}

TEST_F(SettingsDialog, ModifyColorsTakesTheNewColoursOnlyOnOk) {
    const QColor newRed(200, 10, 20);
    // Runs once cancelled and once accepted. The colours dialog changes its own swatches at once,
    // while the settings form takes them only on OK.
    for (int result : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
        Form.LoadFromConfiguration(TUserConfiguration());
        TScriptedPrompts prompts;
        prompts.Values = [&](const TValueRequest& r) -> std::optional<QVariant> {
            // The picker opens on the current colour 1, which is red (255, 0, 0) by default.
            EXPECT_EQ(r.Initial.value<QColor>(), QColor(255, 0, 0));
            return QVariant(newRed);
        };
        prompts.Dialogs.push_back([&](QDialog&) {
            QTest::mouseClick(Colors.Swatches[1], Qt::LeftButton);
            EXPECT_EQ(Colors.Swatches[1]->Color(), FromQColor(newRed));
            return result;
        });
        Form.SB_modifycolors->click();
        const TColor expected =
            result == QDialog::Accepted ? FromQColor(newRed) : MakeColor(255, 0, 0);
        // PendingColors holds the normal colours from 0, the fade ones from 8 and the bright ones
        // from 16. Both swatch rows of the form show normal entry 1.
        EXPECT_EQ(Form.PendingColors[1], expected);
        EXPECT_EQ(Form.Swatches[1]->Color(), expected);
        EXPECT_EQ(Form.Swatches[9]->Color(), expected);
        EXPECT_EQ(Form.PendingColors[9], MakeColor(192, 0, 0)); // fade red untouched
    }
}

// A preset fills the three rows and brings its background and foreground, only on OK; a
// later pick of single colours keeps the chosen background.
TEST_F(SettingsDialog, APresetSetsEveryColourAndTheDefaultsOnOk) {
    // Entry 0 of ColorPresets() is the one PresetButtons[0] applies, so its values are the
    // expected ones.
    const TColorPreset& dark = ColorPresets()[0];
    for (int result : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
        Form.LoadFromConfiguration(TUserConfiguration());
        TScriptedPrompts prompts;
        prompts.Dialogs.push_back([&](QDialog&) {
            Colors.PresetButtons[1]->click(); // Light first: the last preset counts
            Colors.PresetButtons[0]->click();
            return result;
        });
        Form.SB_modifycolors->click();
        const bool taken = result == QDialog::Accepted;
        const TUserConfiguration defaults;
        // Index 4 in each of the three blocks of PendingColors: normal at 4, fade at 8 + 4, bright
        // at 16 + 4.
        EXPECT_EQ(Form.PendingColors[4], taken ? dark.Colors[4] : defaults.Colors[4]);
        EXPECT_EQ(Form.PendingColors[8 + 4], taken ? dark.Colors_fade[4] : defaults.Colors_fade[4]);
        EXPECT_EQ(Form.PendingColors[16 + 4],
                  taken ? dark.Colors_bright[4] : defaults.Colors_bright[4]);
        TUserConfiguration saved;
        Form.SaveToConfiguration(saved);
        // Accepted: the preset brings background 0 and foreground 7. Cancelled: the defaults 7 and
        // 0 stay.
        EXPECT_EQ(saved.BackgroundColor, taken ? 0 : 7);
        EXPECT_EQ(saved.ForegroundColor, taken ? 7 : 0);
        EXPECT_EQ(saved.Colors_bright, taken ? dark.Colors_bright : defaults.Colors_bright);
        // Background 0 shows as "Black", and the default 7 as "White".
        EXPECT_EQ(Form.Edit_background->text(), taken ? "Black" : "White");
    }
    // Opened again without a preset: the background stays as chosen.
    TScriptedPrompts prompts;
    prompts.Dialogs.push_back([](QDialog&) { return int(QDialog::Accepted); });
    Form.SB_modifycolors->click();
    EXPECT_EQ(Form.Edit_background->text(), "Black");
}

// Cancel leaves s at its default scrollback of 1000, writes no file and calls no hook. OK copies
// 2500, writes settings.ini and calls the three hooks in the order panel, bars, announce.
TEST_F(SettingsDialog, OkStoresWritesAppliesAndAnnounces) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    std::vector<std::string> calls;
    Form.ApplyCurrentPanel = [&] { calls.push_back("panel"); };
    Form.ApplyBarSettings = [&] { calls.push_back("bars"); };
    Form.AnnounceChange = [&] { calls.push_back("announce"); };
    for (int result : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
        calls.clear();
        TUserConfiguration s;
        TScriptedPrompts prompts;
        prompts.Dialogs.push_back([&](QDialog&) {
            Form.Edit_scrollbacksize->setText("2500");
            return result;
        });
        const bool ok = Form.Execute(s, path.toStdString());
        const bool accepted = result == QDialog::Accepted;
        EXPECT_EQ(ok, accepted);
        EXPECT_EQ(s.ScrollbackBuffer_size, accepted ? 2500 : 1000);
        EXPECT_EQ(QFileInfo::exists(path), accepted);
        const std::vector<std::string> expected =
            accepted ? std::vector<std::string>{"panel", "bars", "announce"}
                     : std::vector<std::string>{};
        EXPECT_EQ(calls, expected);
    }
    // Read back from disk to show that the accepted run wrote the value to the file, not only into
    // s.
    TUserConfiguration reread;
    reread.LoadFromFile(path.toStdString());
    EXPECT_EQ(reread.ScrollbackBuffer_size, 2500);
}

// The folder is never created, so writing the file fails. Execute still returns true for the
// accepted dialog, but it reports one error naming the path and skips the announce hook.
TEST_F(SettingsDialog, AFailedWriteIsReportedAndNothingIsAnnounced) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("missing-folder/settings.ini").toStdString();
    int announced = 0;
    Form.AnnounceChange = [&] { ++announced; };
    TUserConfiguration s;
    TScriptedPrompts prompts;
    prompts.Dialogs.push_back([](QDialog&) { return int(QDialog::Accepted); });
    EXPECT_TRUE(Form.Execute(s, path));
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0].Kind, TPromptKind::Error);
    EXPECT_TRUE(prompts.Messages[0].Text.contains("missing-folder"))
        << prompts.Messages[0].Text.toStdString();
    EXPECT_EQ(announced, 0);
}

// The rules page: what is typed in the table shows in the preview at once; a pattern that
// does not compile or a colour that does not read is named, and a bad colour's rule is
// left out.
TEST_F(SettingsDialog, HighlightRulesShowInThePreviewAsTheyAreEdited) {
    // plain is the preview with no rules. Each later grab is compared with it to tell whether a
    // rule coloured the sample text.
    THighlightRulesPage& page = *Form.HighlightPage;
    page.SetRules({});
    const QImage plain = page.Preview->grab().toImage();
    // A pattern that matches nothing in the sample leaves the preview equal to plain.
    page.SetRules({{"nothing here", true, true, 0xff0000}});
    EXPECT_EQ(page.Preview->grab().toImage(), plain);
    QTableWidget& table = *page.Table;
    // Editing the cell updates the preview without any further call.
    table.item(0, THighlightRulesPage::Pattern)->setText("[Ee]rror");
    EXPECT_NE(page.Preview->grab().toImage(), plain);
    EXPECT_TRUE(page.Problem->text().isEmpty());

    // An unbalanced parenthesis does not compile. The problem line starts with the quoted pattern
    // and a colon, and the rule no longer colours the preview.
    table.item(0, THighlightRulesPage::Pattern)->setText("error(");
    EXPECT_TRUE(page.Problem->text().startsWith("\"error(\": "))
        << page.Problem->text().toStdString();
    EXPECT_EQ(page.Preview->grab().toImage(), plain);
    table.item(0, THighlightRulesPage::Pattern)->setText("error");
    // A colour name is refused, and that rule is dropped from Rules() entirely.
    table.item(0, THighlightRulesPage::Background)->setText("blue");
    EXPECT_EQ(page.Problem->text(), "Row 1: a colour is written #rrggbb, or left empty.");
    EXPECT_TRUE(page.Rules().empty());
    table.item(0, THighlightRulesPage::Background)->setText("#0000FF");
    // Unchecking On keeps the rule but turns it off, so the preview is plain again although the
    // pattern matches.
    table.item(0, THighlightRulesPage::On)->setCheckState(Qt::Unchecked);
    ASSERT_EQ(page.Rules().size(), 1u);
    // The first colour 0xff0000 set by SetRules is kept, the background read from "#0000FF"
    // becomes 0x0000ff, and the second field follows the On column.
    EXPECT_EQ(page.Rules()[0], (THighlightRule{"error", false, true, 0xff0000, 0x0000ff}));
    EXPECT_EQ(page.Preview->grab().toImage(), plain);
}

} // namespace
} // namespace korvane
