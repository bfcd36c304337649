// How one tab is divided into panes: a tree of rows and columns whose leaves are panes,
// named by the caller's ids, with the focused and the zoomed pane. It knows no widgets,
// so every rule about where a pane goes and which one gets the focus is tested alone.
#pragma once

#include <memory>
#include <optional>
#include <vector>

namespace korvane {

// Side by side (a vertical divider) or one above the other (a horizontal one).
enum class TPaneSplit { SideBySide, Stacked };
enum class TPaneDirection { Left, Right, Up, Down };

// A pane's place in the tab, as parts of the tab's width and height.
struct TPaneRect {
    double X = 0, Y = 0, W = 0, H = 0;
};

class TPaneLayout {
public:
    // A split holds two or more children in a row (SideBySide) or a column (Stacked);
    // Shares are their parts of the split's length and add up to 1.
    struct TNode {
        int Pane = -1; // a leaf's pane; -1 for a split
        TPaneSplit Split = TPaneSplit::SideBySide;
        std::vector<std::unique_ptr<TNode>> Children;
        std::vector<double> Shares;
        TNode* Parent = nullptr;
        bool IsLeaf() const { return Pane >= 0; }
    };

    // No divider moves a pane below this part of its split.
    static constexpr double MinShare = 0.05;

    explicit TPaneLayout(int firstPane);

    // Puts newPane beside pane (right of it or below it) and focuses it. Beside a pane
    // that already sits in a split of that kind, the new one joins that split. False
    // when pane is unknown or newPane is taken.
    bool Split(int pane, TPaneSplit split, int newPane);
    // Removes pane; its neighbour takes the space and, when pane had the focus, the
    // focus too. The last pane leaves the layout empty.
    bool Close(int pane);
    bool Focus(int pane);
    // The focus goes to the pane beside the focused one in that direction: among the
    // nearest, the one level with the focused pane's middle. Leaves a zoom.
    bool MoveFocus(TPaneDirection direction);
    // Shows the focused pane alone, or all of them again.
    void ToggleZoom();
    // The focused pane's edge on that side moves out by step (a part of the split's
    // length); false when no divider is there or it cannot move further.
    bool Resize(TPaneDirection direction, double step);
    // Every split gives its children equal parts (panes opened together, tiled).
    void Balance();
    // A divider was dragged: split's children take these parts (normalised).
    bool SetShares(const TNode* split, const std::vector<double>& shares);

    bool Empty() const { return !Root; }
    int Count() const;
    int Focused() const { return FocusedPane; }
    int Zoomed() const { return ZoomedPane; }
    bool Contains(int pane) const { return Leaf(pane) != nullptr; }
    // Every pane in reading order (left to right, top to bottom through the tree).
    std::vector<int> Panes() const;
    std::optional<TPaneRect> RectOf(int pane) const;
    const TNode* RootNode() const { return Root.get(); }

private:
    std::unique_ptr<TNode> Root;
    int FocusedPane = -1;
    int ZoomedPane = -1;

    TNode* Leaf(int pane) const;
    static int IndexInParent(const TNode* node);
    // Replaces a split with one child by that child, merging it into a parent of its kind.
    void Collapse(TNode* split);
};

} // namespace korvane
