/*
 * Keeps a tab's panes as a tree: a leaf holds a pane number, and an inner node holds a split
 * direction, its children and one share per child, which the operations here keep summing to 1.
 * Positions are never stored: Walk derives each leaf's rectangle in the unit square from the
 * shares, and Panes, RectOf, Close and MoveFocus all use it, so reading order is depth-first in
 * child order. Split, Close and Collapse keep every split with at least two children and never put
 * a split directly under one of the same direction. The focused and zoomed panes are pane numbers,
 * with -1 for none.
 */
#include "korvane/PaneLayout.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

namespace korvane {
namespace {

using TNode = TPaneLayout::TNode;

// Tolerance for comparing edges and shares, which come from repeated fractions and are not exact.
constexpr double Eps = 1e-9;

// The caller sets Parent wherever the leaf is placed under a split.
std::unique_ptr<TNode> MakeLeaf(int pane) {
    auto leaf = std::make_unique<TNode>();
    leaf->Pane = pane;
    return leaf;
}

// Scales shares to sum to 1, for example 300 and 100 become 0.75 and 0.25; when the sum is at most
// Eps, as with all zeros, each entry gets an equal part instead.
void Normalise(std::vector<double>& shares) {
    const double sum = std::accumulate(shares.begin(), shares.end(), 0.0);
    for (double& s : shares)
        s = sum > Eps ? s / sum : 1.0 / double(shares.size());
}

// Calls visit(leaf, rect) for every leaf under node, node filling rect.
void Walk(const TNode& node, TPaneRect rect,
          const std::function<void(const TNode&, const TPaneRect&)>& visit) {
    if (node.IsLeaf()) {
        visit(node, rect);
        return;
    }
    // at is the running start as a fraction of the node; each child gets the strip from at to at
    // plus its share, so shares of 0.5, 0.25 and 0.25 across a width of 1 start at X 0, 0.5 and
    // 0.75.
    double at = 0;
    for (std::size_t i = 0; i < node.Children.size(); ++i) {
        TPaneRect part = rect;
        if (node.Split == TPaneSplit::SideBySide) {
            part.X = rect.X + at * rect.W;
            part.W = node.Shares[i] * rect.W;
        } else {
            part.Y = rect.Y + at * rect.H;
            part.H = node.Shares[i] * rect.H;
        }
        at += node.Shares[i];
        Walk(*node.Children[i], part, visit);
    }
}

} // namespace

TPaneLayout::TPaneLayout(int firstPane) : Root(MakeLeaf(firstPane)), FocusedPane(firstPane) {}

// Depth-first search for the leaf holding that pane; Split gives inner nodes -1, which is why a
// negative pane is refused before the search.
TNode* TPaneLayout::Leaf(int pane) const {
    if (!Root || pane < 0) return nullptr;
    TNode* found = nullptr;
    std::function<void(TNode&)> search = [&](TNode& node) {
        if (node.Pane == pane) found = &node;
        for (auto& child : node.Children)
            if (!found) search(*child);
    };
    search(*Root);
    return found;
}

// node must have a parent; -1 means it is not among its parent's children.
int TPaneLayout::IndexInParent(const TNode* node) {
    const auto& siblings = node->Parent->Children;
    for (std::size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == node) return int(i);
    return -1;
}

// Walks the whole tree on each call.
int TPaneLayout::Count() const {
    return int(Panes().size());
}

std::vector<int> TPaneLayout::Panes() const {
    std::vector<int> panes;
    if (Root)
        Walk(*Root, {0, 0, 1, 1},
             [&](const TNode& n, const TPaneRect&) { panes.push_back(n.Pane); });
    return panes;
}

// nullopt when the pane is not in the tree or the tree is empty.
std::optional<TPaneRect> TPaneLayout::RectOf(int pane) const {
    std::optional<TPaneRect> rect;
    if (Root)
        Walk(*Root, {0, 0, 1, 1}, [&](const TNode& n, const TPaneRect& r) {
            if (n.Pane == pane) rect = r;
        });
    return rect;
}

bool TPaneLayout::Split(int pane, TPaneSplit split, int newPane) {
    TNode* leaf = Leaf(pane);
    // An unknown pane to split, or a new pane that is negative or already present, changes
    // nothing.
    if (!leaf || newPane < 0 || Contains(newPane)) return false;
    TNode* parent = leaf->Parent;
    if (parent && parent->Split == split) {
        // Joins the row or column: the pane gives half of its part to the new one.
        const int at = IndexInParent(leaf);
        // For example, shares of 0.5 and 0.5 with the first pane split become 0.25, 0.25 and 0.5.
        const double half = parent->Shares[std::size_t(at)] / 2;
        parent->Shares[std::size_t(at)] = half;
        parent->Children.insert(parent->Children.begin() + at + 1, MakeLeaf(newPane));
        parent->Children[std::size_t(at) + 1]->Parent = parent;
        parent->Shares.insert(parent->Shares.begin() + at + 1, half);
    } else {
        // The leaf becomes a split of the old pane and the new one.
        auto moved = MakeLeaf(pane);
        // The node itself stays where it is, so its parent's pointer and share are untouched; only
        // its pane moves down into the new leaf.
        leaf->Pane = -1;
        leaf->Split = split;
        moved->Parent = leaf;
        leaf->Children.push_back(std::move(moved));
        leaf->Children.push_back(MakeLeaf(newPane));
        leaf->Children.back()->Parent = leaf;
        leaf->Shares = {0.5, 0.5};
    }
    // Any split ends the zoom and moves focus to the new pane.
    ZoomedPane = -1;
    FocusedPane = newPane;
    return true;
}

bool TPaneLayout::Close(int pane) {
    TNode* leaf = Leaf(pane);
    if (!leaf) return false;
    // Taken before the tree changes, because the focus search below needs the closed pane's old
    // place.
    const TPaneRect gone = *RectOf(pane);
    if (ZoomedPane == pane) ZoomedPane = -1;
    TNode* parent = leaf->Parent;
    if (!parent) {
        Root.reset();
        // Closing the last pane leaves an empty layout: Count is 0 and every lookup fails.
        FocusedPane = ZoomedPane = -1;
        return true;
    }
    // The neighbour before it (after it, for the first) takes its part.
    const int at = IndexInParent(leaf);
    // For example, with shares of 0.2, 0.3 and 0.5, closing the second gives 0.5 and 0.5, and
    // closing the first also gives 0.5 and 0.5, with the old second as heir.
    const int heir = at > 0 ? at - 1 : 1;
    parent->Shares[std::size_t(heir)] += parent->Shares[std::size_t(at)];
    parent->Children.erase(parent->Children.begin() + at);
    parent->Shares.erase(parent->Shares.begin() + at);
    // A split left with one child is removed, so no one-child split remains.
    if (parent->Children.size() == 1) Collapse(parent);
    if (FocusedPane == pane) {
        // The pane now covering the closed one's middle.
        const double cx = gone.X + gone.W / 2, cy = gone.Y + gone.H / 2;
        // The first leaf in reading order whose rectangle holds that point wins, because the
        // FocusedPane == pane test stops later matches; a point on an edge counts as inside within
        // Eps.
        Walk(*Root, {0, 0, 1, 1}, [&](const TNode& n, const TPaneRect& r) {
            if (cx >= r.X - Eps && cx <= r.X + r.W + Eps && cy >= r.Y - Eps &&
                cy <= r.Y + r.H + Eps && FocusedPane == pane)
                FocusedPane = n.Pane;
        });
    }
    return true;
}

void TPaneLayout::Collapse(TNode* split) {
    // split has exactly one child here, and that child takes split's place.
    std::unique_ptr<TNode> only = std::move(split->Children.front());
    TNode* grand = split->Parent;
    if (!grand) {
        only->Parent = nullptr;
        // Assigning Root destroys the old root, the emptied split, after its only child was moved
        // out.
        Root = std::move(only);
        return;
    }
    const int at = IndexInParent(split);
    if (!only->IsLeaf() && only->Split == grand->Split) {
        // A row inside a row is one row: its children take the collapsed split's part.
        const double part = grand->Shares[std::size_t(at)];
        std::vector<std::unique_ptr<TNode>> children = std::move(only->Children);
        std::vector<double> shares = only->Shares;
        grand->Children.erase(grand->Children.begin() + at);
        grand->Shares.erase(grand->Shares.begin() + at);
        for (std::size_t i = 0; i < children.size(); ++i) {
            children[i]->Parent = grand;
            grand->Children.insert(grand->Children.begin() + at + long(i), std::move(children[i]));
            grand->Shares.insert(grand->Shares.begin() + at + long(i), shares[i] * part);
        }
        return;
    }
    only->Parent = grand;
    // Replacing the unique_ptr destroys split itself, so split must not be used afterwards.
    grand->Children[std::size_t(at)] = std::move(only);
}

bool TPaneLayout::Focus(int pane) {
    if (!Contains(pane)) return false;
    FocusedPane = pane;
    // While zoomed, focusing another pane zooms that pane instead.
    if (ZoomedPane >= 0) ZoomedPane = pane;
    return true;
}

bool TPaneLayout::MoveFocus(TPaneDirection direction) {
    const auto from = RectOf(FocusedPane);
    if (!from) return false;
    const bool horizontal = direction == TPaneDirection::Left || direction == TPaneDirection::Right;
    // The centre line across the direction of travel: for Left or Right it is the focused pane's
    // vertical middle.
    const double middle = horizontal ? from->Y + from->H / 2 : from->X + from->W / 2;
    int best = -1;
    double bestGap = 0, bestOff = 0;
    Walk(*Root, {0, 0, 1, 1}, [&](const TNode& n, const TPaneRect& r) {
        if (n.Pane == FocusedPane) return;
        double gap = 0;
        switch (direction) {
        case TPaneDirection::Left:
            gap = from->X - (r.X + r.W);
            break;
        case TPaneDirection::Right:
            gap = r.X - (from->X + from->W);
            break;
        case TPaneDirection::Up:
            gap = from->Y - (r.Y + r.H);
            break;
        case TPaneDirection::Down:
            gap = r.Y - (from->Y + from->H);
            break;
        }
        if (gap < -Eps) return; // not on that side
        // It must share some of the focused pane's edge.
        const double lo = horizontal ? r.Y : r.X, len = horizontal ? r.H : r.W;
        const double flo = horizontal ? from->Y : from->X, flen = horizontal ? from->H : from->W;
        if (lo >= flo + flen - Eps || lo + len <= flo + Eps) return;
        // How far it is from the focused pane's middle line; 0 when it crosses it.
        const double off = middle < lo ? lo - middle : middle > lo + len ? middle - lo - len : 0;
        // The smallest gap wins; gaps equal within Eps go to the pane nearest the middle line, and
        // any remaining tie goes to the first in reading order.
        if (best < 0 || gap < bestGap - Eps ||
            (std::abs(gap - bestGap) <= Eps && off < bestOff - Eps)) {
            best = n.Pane;
            bestGap = gap;
            bestOff = off;
        }
    });
    if (best < 0) return false;
    FocusedPane = best;
    // Moving focus this way always ends the zoom.
    ZoomedPane = -1;
    return true;
}

void TPaneLayout::ToggleZoom() {
    // Zoom is refused with fewer than two panes, so a lone pane is never zoomed.
    if (ZoomedPane >= 0 || Count() < 2)
        ZoomedPane = -1;
    else
        ZoomedPane = FocusedPane;
}

bool TPaneLayout::Resize(TPaneDirection direction, double step) {
    const TPaneSplit kind = direction == TPaneDirection::Left || direction == TPaneDirection::Right
                                ? TPaneSplit::SideBySide
                                : TPaneSplit::Stacked;
    const bool forward = direction == TPaneDirection::Right || direction == TPaneDirection::Down;
    // The nearest split of that kind with a neighbour on that side.
    for (TNode* node = Leaf(FocusedPane); node && node->Parent; node = node->Parent) {
        TNode* split = node->Parent;
        if (split->Split != kind) continue;
        const int at = IndexInParent(node);
        const int other = forward ? at + 1 : at - 1;
        // A pane with no neighbour on that side in this split passes the resize to an outer split
        // of the same kind.
        if (other < 0 || other >= int(split->Children.size())) continue;
        double& mine = split->Shares[std::size_t(at)];
        double& theirs = split->Shares[std::size_t(other)];
        // The neighbour keeps at least MinShare, so a neighbour with less than step to spare gives
        // only what it has above MinShare.
        const double moved = std::min(step, theirs - MinShare);
        // A neighbour already at MinShare ends the resize here; no outer split is tried.
        if (moved <= Eps) return false;
        mine += moved;
        theirs -= moved;
        return true;
    }
    return false;
}

// Every split at every depth gets equal shares, for example a third each for three children;
// leaves have no shares.
void TPaneLayout::Balance() {
    std::function<void(TNode&)> even = [&](TNode& node) {
        for (double& share : node.Shares)
            share = 1.0 / double(node.Shares.size());
        for (auto& child : node.Children)
            even(*child);
    };
    if (Root) even(*Root);
}

bool TPaneLayout::SetShares(const TNode* split, const std::vector<double>& shares) {
    if (!split || split->IsLeaf() || shares.size() != split->Children.size()) return false;
    // Only a split of this layout.
    const TNode* top = split;
    while (top->Parent)
        top = top->Parent;
    if (top != Root.get()) return false;
    // Negative and NaN entries become 0 before normalising, so no share can go negative; all zeros
    // become equal shares.
    std::vector<double> parts = shares;
    for (double& s : parts)
        if (!(s >= 0)) s = 0; // also NaN
    Normalise(parts);
    // The walk above proved the node belongs to this layout's tree, which this object owns and may
    // change.
    const_cast<TNode*>(split)->Shares = parts;
    return true;
}

} // namespace korvane
