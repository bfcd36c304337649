// The tabs and panes Korvane reopens at start: what was open when it last closed or was
// killed, kept as a small text file that is rewritten whenever they change.
#pragma once

#include "config/SSHConnection.h"
#include "korvane/PaneLayout.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// More than anyone keeps open; a file beyond these is not ours.
inline constexpr std::size_t MaxRestoredTabs = 500;
inline constexpr std::size_t MaxRestoredPanes = 64; // per tab
inline constexpr std::size_t MaxRestoreFileBytes = 1 << 20;

// Where a restored pane's connection comes from.
struct TRestoredPane {
    enum TKind { Saved, Unsaved, LocalShell } Kind = LocalShell;
    // Saved: the saved connection's name (looked up again at start: indexes move).
    std::string SavedName;
    // Unsaved (quick connect, a copy): what opens it again. Passwords are never kept.
    TSSHConnection Record;
};

// A tab's panes as a tree; leaves name panes by their place in TRestoredTab::Panes.
struct TPaneTree {
    int Pane = -1; // a leaf's pane; -1 for a split
    TPaneSplit Split = TPaneSplit::SideBySide;
    std::vector<TPaneTree> Children;
    std::vector<double> Shares;
};

struct TRestoredTab {
    std::string Name; // the user's name for the tab; "" shows the connection's
    TPaneTree Layout;
    std::vector<TRestoredPane> Panes;
    int Focused = 0;
    int Zoomed = -1;
};

struct TRestoreState {
    std::vector<TRestoredTab> Tabs;
    int Current = 0; // the tab shown
};

// A state file we cannot read; what() says where it went wrong.
class TRestoreStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string RestoreStateText(const TRestoreState& state);
// Throws TRestoreStateError on anything our writer would not have written.
TRestoreState ParseRestoreState(std::string_view text);

// The layout's tree with each pane id replaced by its place in panes (the ids in the order
// they are listed).
TPaneTree PaneTreeOf(const TPaneLayout& layout, const std::vector<int>& panes);

// One split that rebuilds a tree: NewPane goes beside Beside (right or below).
struct TSplitStep {
    int Beside = 0;
    TPaneSplit Split = TPaneSplit::SideBySide;
    int NewPane = 0;
};
// The tree's first pane, where the rebuild starts.
int FirstPaneOf(const TPaneTree& tree);
// Replayed in order on a layout that holds only FirstPaneOf(tree), these give the tree's
// shape; ApplyShares then gives its dividers their places.
std::vector<TSplitStep> SplitStepsOf(const TPaneTree& tree);
void ApplyShares(TPaneLayout& layout, const TPaneTree& tree);

// A saved connection record as an unsaved pane keeps it, without secrets.
TRestoredPane UnsavedPane(const TSSHConnection& record);

} // namespace korvane
