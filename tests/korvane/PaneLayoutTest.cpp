#include "korvane/PaneLayout.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <string>

using namespace korvane;

namespace {

// Runs a script of steps on a layout that starts with pane 0:
//   |N  split the focused pane side by side, new pane N     -N  split it stacked
//   xN  close pane N    fN  focus pane N    L R U D  move the focus
//   z   toggle zoom     < > ^ v  resize the focused pane by 0.1 to that side
//   =   even parts in every split
// Each step's result ("ok"/"no") is kept, so a refused step shows in the outcome.
struct TRun {
    TPaneLayout Layout{0};
    std::string Refused; // the steps that returned false
};

TRun Play(const std::string& script) {
    TRun run;
    std::istringstream in(script);
    std::string step;
    while (in >> step) {
        const char op = step[0];
        const int n = step.size() > 1 ? std::stoi(step.substr(1)) : -1;
        TPaneLayout& l = run.Layout;
        bool ok = true;
        switch (op) {
        case '|':
            ok = l.Split(l.Focused(), TPaneSplit::SideBySide, n);
            break;
        case '-':
            ok = l.Split(l.Focused(), TPaneSplit::Stacked, n);
            break;
        case 'x':
            ok = l.Close(n);
            break;
        case 'f':
            ok = l.Focus(n);
            break;
        case 'L':
            ok = l.MoveFocus(TPaneDirection::Left);
            break;
        case 'R':
            ok = l.MoveFocus(TPaneDirection::Right);
            break;
        case 'U':
            ok = l.MoveFocus(TPaneDirection::Up);
            break;
        case 'D':
            ok = l.MoveFocus(TPaneDirection::Down);
            break;
        case 'z':
            l.ToggleZoom();
            break;
        case '=':
            l.Balance();
            break;
        case '<':
            ok = l.Resize(TPaneDirection::Left, 0.1);
            break;
        case '>':
            ok = l.Resize(TPaneDirection::Right, 0.1);
            break;
        case '^':
            ok = l.Resize(TPaneDirection::Up, 0.1);
            break;
        case 'v':
            ok = l.Resize(TPaneDirection::Down, 0.1);
            break;
        default:
            ADD_FAILURE() << "bad step " << step;
        }
        if (!ok) run.Refused += (run.Refused.empty() ? "" : " ") + step;
    }
    return run;
}

std::string PaneList(const TPaneLayout& l) {
    std::string s;
    for (int p : l.Panes())
        s += (s.empty() ? "" : " ") + std::to_string(p);
    return s;
}

// "x y w h" in hundredths, rounded.
std::string Rect(const TPaneLayout& l, int pane) {
    const auto r = l.RectOf(pane);
    if (!r) return "none";
    auto h = [](double v) { return std::to_string(int(std::lround(v * 100))); };
    return h(r->X) + " " + h(r->Y) + " " + h(r->W) + " " + h(r->H);
}

} // namespace

TEST(PaneLayout, SplitCloseFocusAndZoom) {
    struct Case {
        const char* Script;
        const char* Panes;
        int Focused;
        int Zoomed;
        const char* Refused;
    } cases[] = {
        {"", "0", 0, -1, ""},
        // A new pane goes right of or below the focused one and takes the focus.
        {"|1", "0 1", 1, -1, ""},
        {"|1 f0 |2", "0 2 1", 2, -1, ""},
        {"-1 |2", "0 1 2", 2, -1, ""},
        // Ids are the caller's: a taken one, a negative one or an unknown pane is refused.
        {"|1 |1 |-3 x7 f9", "0 1", 1, -1, "|1 |-3 x7 f9"},
        // Closing the focused pane hands the focus to the pane now in its place.
        {"|1 |2 x2", "0 1", 1, -1, ""},
        {"|1 |2 f0 x0", "1 2", 1, -1, ""},
        {"-1 |2 f0 x0", "1 2", 1, -1, ""}, // the row below grows up: its left pane is first
        // Closing another pane keeps the focus where it is.
        {"|1 |2 f0 x1", "0 2", 0, -1, ""},
        // The last pane closes; nothing is left to focus.
        {"x0", "", -1, -1, ""},
        {"|1 x1 x0 |5", "", -1, -1, "|5"},
        // Focus moves to the neighbour on that side, none beyond the edge.
        {"|1 L", "0 1", 0, -1, ""},
        {"|1 R U D", "0 1", 1, -1, "R U D"},
        {"|1 -2 L", "0 1 2", 0, -1, ""},
        // From the left pane, right goes to the one level with its middle: 0 spans the
        // height, 1 the top half, 2 the bottom half, so the tie goes to the upper one.
        {"|1 -2 f0 R", "0 1 2", 1, -1, ""},
        {"|1 -2 U L R", "0 1 2", 1, -1, ""},
        // Across a nested split: from the bottom right pane up to the top right one.
        {"-1 |2 f0 |3 f2 U", "0 3 1 2", 3, -1, ""},
        // Zoom shows the focused pane; a move, a split or closing it ends the zoom.
        {"|1 z", "0 1", 1, 1, ""},
        {"|1 z z", "0 1", 1, -1, ""},
        {"|1 z L", "0 1", 0, -1, ""},
        {"|1 z |2", "0 1 2", 2, -1, ""},
        {"|1 z x1", "0", 0, -1, ""},
        {"|1 z f0", "0 1", 0, 0, ""}, // a click on another pane shows that one
        {"z", "0", 0, -1, ""},        // one pane: nothing to zoom
        // Resizing needs a divider on that side.
        {"|1 >", "0 1", 1, -1, ">"},
        {"|1 < ^ v", "0 1", 1, -1, "^ v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Script);
        const TRun run = Play(c.Script);
        EXPECT_EQ(PaneList(run.Layout), c.Panes);
        EXPECT_EQ(run.Layout.Focused(), c.Focused);
        EXPECT_EQ(run.Layout.Zoomed(), c.Zoomed);
        EXPECT_EQ(run.Refused, c.Refused);
        EXPECT_EQ(run.Layout.Empty(), std::string(c.Panes).empty());
    }
}

TEST(PaneLayout, PlacesAndSizes) {
    struct Case {
        const char* Script;
        int Pane;
        const char* Rect; // x y w h, hundredths of the tab
    } cases[] = {
        {"|1", 0, "0 0 50 100"},
        {"|1", 1, "50 0 50 100"},
        // A third pane in the same row takes half of the focused one's part.
        {"|1 |2", 0, "0 0 50 100"},
        {"|1 |2", 2, "75 0 25 100"},
        {"|1 -2", 2, "50 50 50 50"},
        // The pane before a closed one takes its part; for the first, the one after.
        {"|1 |2 x2", 1, "50 0 50 100"},
        {"|1 |2 x1", 0, "0 0 75 100"},
        {"|1 |2 x1", 2, "75 0 25 100"},
        {"|1 f0 x0", 1, "0 0 100 100"},
        // A column left with one pane inside a row melts into the row.
        {"|1 -2 x1 |3", 3, "75 0 25 100"},
        // A row left alone in a column inside a row joins the outer row.
        {"|1 -2 |3 x1", 2, "50 0 25 100"},
        {"|1 -2 |3 x1 f0 >", 2, "60 0 15 100"}, // its own neighbour gives way
        // Keys move the nearest divider on that side by a tenth of its split.
        {"|1 <", 1, "40 0 60 100"},
        {"|1 f0 >", 0, "0 0 60 100"},
        {"|1 -2 ^", 2, "50 40 50 60"},
        {"|1 -2 <", 2, "40 50 60 50"}, // the row's divider: the column grows as one
        // Even parts: a row of three, and a column inside it split evenly too.
        {"|1 |2 =", 2, "67 0 33 100"},
        {"|1 |2 -3 < =", 3, "67 50 33 50"},
        {"|1 f0 > =", 1, "50 0 50 100"},
        // A divider stops short of hiding the neighbour.
        {"|1 < < < < < <", 1, "5 0 95 100"},
        {"|1 < < < < < <", 0, "0 0 5 100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Script);
        const TRun run = Play(c.Script);
        EXPECT_EQ(Rect(run.Layout, c.Pane), c.Rect);
    }
    // The step that can no longer move is refused.
    EXPECT_EQ(Play("|1 < < < < < <").Refused, "<");
}

TEST(PaneLayout, DraggedDividersAreNormalisedAndBadSharesHarmless) {
    TPaneLayout l(0);
    l.Split(0, TPaneSplit::SideBySide, 1);
    l.Split(1, TPaneSplit::SideBySide, 2);
    const TPaneLayout::TNode* row = l.RootNode();
    ASSERT_FALSE(row->IsLeaf());
    // Pixels from the splitter: any scale.
    ASSERT_TRUE(l.SetShares(row, {200, 600, 200}));
    EXPECT_EQ(Rect(l, 1), "20 0 60 100");
    // Wrong count, a leaf, or a node of another layout change nothing.
    EXPECT_FALSE(l.SetShares(row, {1, 1}));
    const auto* leaf = row->Children[0].get();
    EXPECT_FALSE(l.SetShares(leaf, {1}));
    TPaneLayout other(0);
    other.Split(0, TPaneSplit::SideBySide, 1);
    EXPECT_FALSE(l.SetShares(other.RootNode(), {1, 3}));
    EXPECT_EQ(Rect(l, 1), "20 0 60 100");
    // Zeros, negatives and NaN (a splitter with every pane collapsed) give even parts.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ASSERT_TRUE(l.SetShares(row, {0, -4, nan}));
    EXPECT_EQ(Rect(l, 0), "0 0 33 100");
    EXPECT_EQ(Rect(l, 2), "67 0 33 100");
}

TEST(PaneLayout, ManySplitsStayConsistent) {
    // Split and close in turn, in both directions: the rectangles always tile the tab.
    TPaneLayout l(0);
    int next = 1;
    for (int round = 0; round < 40; ++round) {
        const auto split = round % 3 ? TPaneSplit::SideBySide : TPaneSplit::Stacked;
        ASSERT_TRUE(l.Split(l.Focused(), split, next++));
        if (round % 4 == 3) {
            ASSERT_TRUE(l.Close(l.Panes()[std::size_t(round) % l.Panes().size()]));
        }
        if (round % 5 == 0) l.MoveFocus(TPaneDirection::Up);
        double area = 0;
        for (int p : l.Panes()) {
            const auto r = l.RectOf(p);
            ASSERT_TRUE(r);
            ASSERT_GT(r->W, 0);
            ASSERT_GT(r->H, 0);
            area += r->W * r->H;
        }
        ASSERT_NEAR(area, 1.0, 1e-9);
        ASSERT_TRUE(l.Contains(l.Focused()));
    }
}
