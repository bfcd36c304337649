/*
 * Tests two text helpers for pane key bindings and how they are stored. PaneKeyOf looks a name up
 * in a semicolon-separated list of "Name=Keys" changes and falls back to the built-in default when
 * the name is absent. WithPaneKey returns a new change list that holds only bindings differing
 * from those defaults. The change text is kept as one string in TUserConfiguration::PaneKeys, so
 * the last test checks that it comes back unchanged after a save and load.
 */
#include "config/PaneKeys.h"

#include "config/UserConfiguration.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

using namespace korvane;

// When a name appears twice the later entry wins, and an empty value is a binding meaning no key
// rather than a fallback to the default.
TEST(PaneKeys, ReadFromTheUsersChangesOrTheDefault) {
    struct Case {
        const char* Changes;
        const char* Name;
        const char* Keys;
    } cases[] = {
        {"", "SplitRight", "Ctrl+Shift+D"},
        {"SplitRight=Alt+S", "SplitRight", "Alt+S"},
        {"SplitRight=Alt+S", "SplitDown", "Ctrl+Shift+E"},
        {"ZoomPane=", "ZoomPane", ""}, // the user took the key away
        {"ZoomPane=F9;ZoomPane=F10", "ZoomPane", "F10"},
        // Damaged text: unknown names and pieces without "=" are passed over.
        {"Nonsense=F1;;SplitDown;FocusUp=Alt+K;=", "FocusUp", "Alt+K"},
        {"Nonsense=F1", "Nonsense", ""},
        {"SplitRight=Alt+S", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Changes) + " / " + c.Name);
        EXPECT_EQ(PaneKeyOf(c.Changes, c.Name), c.Keys);
    }
}

// A changed binding moves to the end of the list, and setting a key back to its default removes
// its entry; keys holding ";" or "=" are refused, as those characters separate entries and names
// in the text.
TEST(PaneKeys, ChangesKeepOnlyWhatDiffersFromTheDefault) {
    struct Case {
        const char* Changes;
        const char* Name;
        const char* Keys;
        const char* After;
    } cases[] = {
        {"", "SplitRight", "Alt+S", "SplitRight=Alt+S"},
        {"SplitRight=Alt+S", "SplitRight", "Ctrl+Shift+D", ""},
        {"SplitRight=Alt+S", "ClosePane", "", "SplitRight=Alt+S;ClosePane="},
        {"SplitRight=Alt+S;ZoomPane=F9", "SplitRight", "Alt+T", "ZoomPane=F9;SplitRight=Alt+T"},
        // Refused: the text stays as it was.
        {"ZoomPane=F9", "Nonsense", "F1", "ZoomPane=F9"},
        {"ZoomPane=F9", "SplitRight", "Alt+;", "ZoomPane=F9"},
        {"ZoomPane=F9", "SplitRight", "a=b", "ZoomPane=F9"},
        // Damage in the old text is dropped on the next change.
        {"junk;Nonsense=F1;ZoomPane=F9", "FocusUp", "Alt+K", "ZoomPane=F9;FocusUp=Alt+K"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Changes) + " / " + c.Name + " / " + c.Keys);
        EXPECT_EQ(WithPaneKey(c.Changes, c.Name, c.Keys), c.After);
    }
}

TEST(PaneKeys, KeptInTheSettingsFile) {
    test::TTempFolder folder("pane-keys");
    const std::string path = folder.File("settings.ini");
    TUserConfiguration saved;
    // SplitRight gets a key that differs from its default and ZoomPane gets none, giving two
    // entries to carry through the file.
    saved.PaneKeys = WithPaneKey(WithPaneKey("", "SplitRight", "Alt+S"), "ZoomPane", "");
    saved.SaveToFile(path);
    TUserConfiguration read;
    read.LoadFromFile(path);
    EXPECT_EQ(read.PaneKeys, saved.PaneKeys);
    EXPECT_EQ(PaneKeyOf(read.PaneKeys, "SplitRight"), "Alt+S");
    EXPECT_EQ(PaneKeyOf(read.PaneKeys, "ZoomPane"), "");
}
