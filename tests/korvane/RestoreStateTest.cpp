/*
 * Checks that the tab state's writer and parser agree, and that the parser refuses anything else.
 * A sample of two tabs is written, parsed and written again, and the second text must match the
 * first except for the dropped passwords. Pane layouts built by scripted splits, focus changes and
 * resizes go through PaneTreeOf and the text. They are rebuilt with FirstPaneOf, SplitStepsOf and
 * ApplyShares, and each pane's rectangle is compared with the original. Then one fragment at a
 * time of a valid text is altered, and the text is cut at every length, and each result must raise
 * TRestoreStateError.
 */
#include "korvane/RestoreState.h"

#include <cmath>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

using namespace korvane;

namespace {

// A saved pane carries only the connection's name, with no record.
TRestoredPane Saved(const std::string& name) {
    TRestoredPane pane;
    pane.Kind = TRestoredPane::Saved;
    pane.SavedName = name;
    return pane;
}

// A default TRestoredPane reads back as a local shell, as the check of Panes[2] shows.
TRestoredPane Local() {
    return TRestoredPane{};
}

// A leaf holds one index into its tab's Panes and has no split or children.
TPaneTree Leaf(int pane) {
    TPaneTree tree;
    tree.Pane = pane;
    return tree;
}

// Shares go one per child, in the children's order. For example, {0.3, 0.7} gives the first child
// 30 percent.
TPaneTree Split(TPaneSplit split, std::vector<double> shares, std::vector<TPaneTree> children) {
    TPaneTree tree;
    tree.Split = split;
    tree.Shares = std::move(shares);
    tree.Children = std::move(children);
    return tree;
}

// Two tabs: three panes of every kind, the second split stacked inside the first; one
// local shell renamed.
TRestoreState Sample() {
    // Pane 0 takes the left 0.3. The right 0.7 is stacked as pane 2 over pane 1, so the layout's
    // order differs from the order of Panes.
    TRestoreState state;
    TRestoredTab& a = state.Tabs.emplace_back();
    a.Layout = Split(TPaneSplit::SideBySide, {0.3, 0.7},
                     {Leaf(0), Split(TPaneSplit::Stacked, {0.25, 0.75}, {Leaf(2), Leaf(1)})});
    // Names with the separator, a line end, a backslash and non-ASCII text.
    a.Panes.push_back(Saved("web\tfront\\1\r\nü"));
    // The password and the key password both contain "secret", so one search of the written text
    // shows that neither was written.
    TSSHConnection quick;
    quick.Name = "root@[::1]:2222";
    quick.URL = "::1";
    quick.Port = 2222;
    quick.Protocol = 3;
    quick.Login = "root";
    quick.Password = "secret-pw";
    quick.KeyPassword = "secret-kp";
    quick.Tunnels = "L:8080:localhost:80";
    quick.Encoding = "KOI8-R";
    a.Panes.push_back(UnsavedPane(quick));
    a.Panes.push_back(Local());
    // Pane 2 is the last valid index, both for focus and for zoom. The refusal test raises them to
    // 3 and 5.
    a.Focused = 2;
    a.Zoomed = 2;
    TRestoredTab& b = state.Tabs.emplace_back();
    b.Name = "my shell";
    b.Layout = Leaf(0);
    b.Panes.push_back(Local());
    // Current selects the second tab. That tab sets only its name and a single leaf.
    state.Current = 1;
    return state;
}

} // namespace

TEST(RestoreState, RoundTripKeepsEveryTabPaneAndNameButNoSecret) {
    const std::string text = RestoreStateText(Sample());
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    const TRestoreState read = ParseRestoreState(text);
    // Writing the parsed state must give the same bytes, so nothing the writer puts out is lost or
    // changed in parsing.
    EXPECT_EQ(RestoreStateText(read), text);
    ASSERT_EQ(read.Tabs.size(), 2u);
    EXPECT_EQ(read.Current, 1);
    const TRestoredTab& a = read.Tabs[0];
    EXPECT_EQ(a.Name, "");
    EXPECT_EQ(a.Focused, 2);
    EXPECT_EQ(a.Zoomed, 2);
    ASSERT_EQ(a.Panes.size(), 3u);
    EXPECT_EQ(a.Panes[0].Kind, TRestoredPane::Saved);
    EXPECT_EQ(a.Panes[0].SavedName, "web\tfront\\1\r\nü");
    EXPECT_EQ(a.Panes[1].Kind, TRestoredPane::Unsaved);
    const TSSHConnection& quick = a.Panes[1].Record;
    EXPECT_EQ(quick.Name, "root@[::1]:2222");
    EXPECT_EQ(quick.URL, "::1");
    EXPECT_EQ(quick.Port, 2222);
    EXPECT_EQ(quick.Login, "root");
    // The password is not written, so the read record's password is empty.
    EXPECT_EQ(quick.Password, "");
    EXPECT_EQ(quick.Tunnels, "L:8080:localhost:80");
    EXPECT_EQ(quick.Encoding, "KOI8-R");
    EXPECT_EQ(a.Panes[2].Kind, TRestoredPane::LocalShell);
    ASSERT_EQ(a.Layout.Children.size(), 2u);
    EXPECT_EQ(a.Layout.Children[1].Split, TPaneSplit::Stacked);
    EXPECT_EQ(a.Layout.Children[1].Children[0].Pane, 2);
    EXPECT_DOUBLE_EQ(a.Layout.Shares[0], 0.3);
    EXPECT_EQ(read.Tabs[1].Name, "my shell");

    // No tabs at all is a state too: the last one closed.
    EXPECT_TRUE(ParseRestoreState(RestoreStateText({})).Tabs.empty());
}

// Whatever the layout's shape, the steps rebuild it pane for pane where it was.
TEST(RestoreState, SplitStepsAndSharesRebuildTheLayout) {
    // Pane ids as the window has them (panel indexes), built by splits and resizes:
    //   "|N" side by side, "-N" stacked beside the focused pane, "fN" focus, ">" "v" resize.
    const char* const scripts[] = {
        "",
        "|11",
        "|11 -12 f10 -13 > >",
        "-11 |12 |13 f11 |14 v f10 v",
        "|11 |12 |13 f12 -14 -15 f14 |16 f10 > >",
    };
    // Every script starts from a layout with the single pane 10, and each step names a new pane
    // id.
    for (const char* script : scripts) {
        TPaneLayout original(10);
        std::istringstream in(script);
        for (std::string step; in >> step;) {
            // For a step such as "|11" the number after the first character is the pane id. Resize
            // steps have none and get -1.
            const int n = step.size() > 1 ? std::stoi(step.substr(1)) : -1;
            if (step[0] == '|') original.Split(original.Focused(), TPaneSplit::SideBySide, n);
            if (step[0] == '-') original.Split(original.Focused(), TPaneSplit::Stacked, n);
            if (step[0] == 'f') original.Focus(n);
            if (step[0] == '>') original.Resize(TPaneDirection::Right, 0.1);
            if (step[0] == 'v') original.Resize(TPaneDirection::Down, 0.1);
        }
        // PaneTreeOf numbers the panes by their position in ids. Slot k of the rebuilt layout is
        // therefore compared with ids[k].
        const std::vector<int> ids = original.Panes();
        const TPaneTree tree = PaneTreeOf(original, ids);
        // Through the file, as at the next start.
        TRestoreState state;
        // The tab gets an empty name, the tree, one default local pane per id, focus 0 and zoom
        // -1.
        state.Tabs.push_back({"", tree, std::vector<TRestoredPane>(ids.size()), 0, -1});
        const TPaneTree read = ParseRestoreState(RestoreStateText(state)).Tabs[0].Layout;

        // The rebuild starts from the tree's first pane and then replays each split next to its
        // Beside pane. Split returns false when it fails, and the test stops there.
        TPaneLayout rebuilt(FirstPaneOf(read));
        for (const TSplitStep& step : SplitStepsOf(read))
            ASSERT_TRUE(rebuilt.Split(step.Beside, step.Split, step.NewPane)) << script;
        // The shares are applied only after every split has built the full structure.
        ApplyShares(rebuilt, read);
        ASSERT_EQ(rebuilt.Count(), int(ids.size())) << script;
        for (std::size_t slot = 0; slot < ids.size(); ++slot) {
            const TPaneRect was = *original.RectOf(ids[slot]);
            const TPaneRect now = *rebuilt.RectOf(int(slot));
            // The file keeps six digits of each share.
            EXPECT_NEAR(now.X, was.X, 1e-5) << script << " pane " << slot;
            EXPECT_NEAR(now.Y, was.Y, 1e-5) << script << " pane " << slot;
            EXPECT_NEAR(now.W, was.W, 1e-5) << script << " pane " << slot;
            EXPECT_NEAR(now.H, was.H, 1e-5) << script << " pane " << slot;
        }
    }
}

TEST(RestoreState, AnythingOurWriterWouldNotWriteIsRefused) {
    const std::string good = RestoreStateText(Sample());
    // replaced edits the first match only. A fragment the writer no longer puts out is reported by
    // name, and then replace throws for the npos position.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // Each edit breaks one rule. For example, "h(0.3 0," becoming "h(0.3 1," uses pane 1 twice and
    // never uses pane 0.
    const struct {
        const char* Why;
        std::string Text;
    } cases[] = {
        {"empty", ""},
        {"another file", "[Main Window settings]\n"},
        {"another version", replaced("korvane-tabs 1", "korvane-tabs 2")},
        {"no end line", replaced("end\n", "")},
        {"a pane used twice", replaced("h(0.3 0,", "h(0.3 1,")},
        {"a pane number beyond the panes", replaced("v(0.25 2,", "v(0.25 7,")},
        {"a pane left out", replaced("\tlocal\nend", "\tlocal\npane\tlocal\nend")},
        {"a split of one", replaced("layout\t0", "layout\th(1 0)")},
        {"a split inside its own kind", replaced("v(0.25 2,0.75 1)", "h(0.25 2,0.75 1)")},
        {"a zero share", replaced("0.3 0", "0 0")},
        {"a share that is not a number", replaced("0.3 0", "x 0")},
        {"text after the layout", replaced("0.75 1))", "0.75 1)))")},
        {"a focus beyond the panes", replaced("focus\t2", "focus\t3")},
        {"a zoom beyond the panes", replaced("zoom\t2", "zoom\t5")},
        {"a current tab beyond the tabs", replaced("current\t1", "current\t2")},
        {"a negative current tab", replaced("current\t1", "current\t-1")},
        {"no current line", replaced("current\t1\n", "")},
        {"a tab without its layout", replaced("layout\t0\n", "")},
        {"an unknown line", replaced("end\n", "colour\tred\nend\n")},
        {"a cut escape", replaced("\\x0d", "\\x0")},
        {"a bad escape", replaced("\\x0d", "\\q0d")},
        {"an unknown pane kind", replaced("pane\tlocal\nend", "pane\tremote\nend")},
        {"an unsaved pane missing a field", replaced("\t0\t0\n", "\t0\n")},
        {"a port that is not a number", replaced("\t2222\t", "\t22x\t")},
        {"a pane before any tab", replaced("current\t1\n", "current\t1\npane\tlocal\n")},
        {"a deep layout",
         [] {
             // The opened splits alternate between h and v, so no split sits inside its own kind.
             // None of them is ever closed, and 100000 levels must still end in
             // TRestoreStateError.
             std::string text = "korvane-tabs 1\ncurrent\t0\ntab\t\nlayout\t";
             for (int i = 0; i < 100000; ++i)
                 text += i % 2 ? "v(0.5 " : "h(0.5 ";
             return text + "\nend\n";
         }()},
    };
    // Only TRestoreStateError counts; any other exception fails the case.
    for (const auto& c : cases)
        EXPECT_THROW(ParseRestoreState(c.Text), TRestoreStateError) << c.Why;
    // A file cut anywhere (a full disk without the atomic write) is refused, never misread.
    for (std::size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_THROW(ParseRestoreState(good.substr(0, cut)), TRestoreStateError) << cut;
}
