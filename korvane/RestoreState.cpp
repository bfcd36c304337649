/*
 * Turns the saved tabs into a line-based text file and back, and converts between a live
 * TPaneLayout and the stored TPaneTree. The file is the marker line, a "current" line, then for
 * each tab its "tab", "layout", "focus" and "zoom" lines followed by its "pane" lines, and "end";
 * fields are tab-separated and escaped. ParseRestoreState splits lines, checks the framing, reads
 * each line by its first field, and only then checks every tree, focus and current index. To
 * rebuild, PaneTreeOf saves a layout's shape, SplitStepsOf replays it on a one-pane layout, and
 * ApplyShares restores the divider positions.
 */
#include "korvane/RestoreState.h"

#include <charconv>
#include <cstdio>
#include <functional>

namespace korvane {
namespace {

// The first line must equal this exactly; any other first line is rejected as not a state file.
constexpr std::string_view Magic = "korvane-tabs 1";
constexpr char Separator = '\t';

[[noreturn]] void Fail(const std::string& why) {
    throw TRestoreStateError(why);
}

// Tabs, line ends and other control bytes would break the line; a backslash starts an escape.
std::string Escape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte == 0x7f) {
            // "\x" plus two hex digits is four characters; the fifth byte holds snprintf's
            // terminating zero.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

std::string Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // "\\" decodes to one backslash; anything else after a backslash must be "x" and two hex
        // digits, as Escape writes them, e.g. "\x09" gives a tab byte.
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
            continue;
        }
        unsigned value = 0;
        if (i + 3 >= text.size() || text[i + 1] != 'x' ||
            std::from_chars(text.data() + i + 2, text.data() + i + 4, value, 16).ptr !=
                text.data() + i + 4)
            Fail("a bad escape");
        out += static_cast<char>(value);
        i += 3;
    }
    return out;
}

// An empty line gives one empty field, so callers can always read fields[0]; "a\tb" gives "a" and
// "b".
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t end = line.find(Separator);
        fields.push_back(line.substr(0, end));
        if (end == std::string_view::npos) return fields;
        line.remove_prefix(end + 1);
    }
}

// The whole text must be the number: "12x", "" and " 3" all fail, and a value outside int fails
// too.
int Number(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) Fail("a bad number");
    return value;
}

// Tree text: a leaf is its pane's number; a split is "h(" or "v(" followed by
// "share node" entries separated by "," and a ")".
void WriteTree(const TPaneTree& tree, std::string& out) {
    if (tree.Pane >= 0) {
        out += std::to_string(tree.Pane);
        return;
    }
    out += tree.Split == TPaneSplit::SideBySide ? "h(" : "v(";
    for (std::size_t i = 0; i < tree.Children.size(); ++i) {
        char share[32];
        // Each entry is the share, a space, then the child, e.g. two equal panes side by side
        // write "h(0.5 0,0.5 1)".
        std::snprintf(share, sizeof share, "%.6g ", tree.Shares[i]);
        out += (i ? "," : "") + std::string(share);
        WriteTree(tree.Children[i], out);
    }
    out += ')';
}

class TTreeReader {
public:
    explicit TTreeReader(std::string_view text) : Text(text) {}

    TPaneTree Read() {
        TPaneTree tree = Node(0);
        if (At != Text.size()) Fail("text after the layout");
        return tree;
    }

private:
    std::string_view Text;
    std::size_t At = 0;

    TPaneTree Node(std::size_t depth) {
        // A tree of n panes is at most n - 1 splits deep.
        if (depth > MaxRestoredPanes) Fail("a layout too deep");
        TPaneTree tree;
        if (At < Text.size() && (Text[At] == 'h' || Text[At] == 'v')) {
            tree.Split = Text[At] == 'h' ? TPaneSplit::SideBySide : TPaneSplit::Stacked;
            At += 1;
            Expect('(');
            do {
                tree.Shares.push_back(Share());
                Expect(' ');
                tree.Children.push_back(Node(depth + 1));
                // Each pane is a leaf somewhere; more children than panes cannot be right.
                if (tree.Children.size() > MaxRestoredPanes) Fail("a split too wide");
            } while (Accept(','));
            Expect(')');
            // A split with one child never comes from the writer, since the layout collapses such
            // splits.
            if (tree.Children.size() < 2) Fail("a split of one pane");
            return tree;
        }
        const std::size_t start = At;
        while (At < Text.size() && Text[At] >= '0' && Text[At] <= '9')
            ++At;
        if (At == start) Fail("a bad layout");
        tree.Pane = Number(Text.substr(start, At - start));
        return tree;
    }

    double Share() {
        double value = 0;
        const auto [end, error] = std::from_chars(Text.data() + At, Text.data() + Text.size(),
                                                  value, std::chars_format::general);
        // Only shares in (0, 1] pass; a NaN fails the comparison and is rejected as well.
        if (error != std::errc() || !(value > 0 && value <= 1)) Fail("a bad share");
        At = std::size_t(end - Text.data());
        return value;
    }

    bool Accept(char c) {
        if (At < Text.size() && Text[At] == c) {
            ++At;
            return true;
        }
        return false;
    }

    void Expect(char c) {
        if (!Accept(c)) Fail("a bad layout");
    }
};

// Every pane once, and no split inside one of its own kind (the layout merges those, so
// they could not be rebuilt as written).
void CheckTree(const TPaneTree& tree, std::size_t panes) {
    std::vector<bool> seen(panes, false);
    std::function<void(const TPaneTree&, const TPaneTree*)> visit = [&](const TPaneTree& node,
                                                                        const TPaneTree* parent) {
        if (node.Pane >= 0) {
            // A leaf must name an existing pane and no pane may appear twice; the loop after the
            // walk then makes sure every pane appears.
            if (std::size_t(node.Pane) >= panes || seen[std::size_t(node.Pane)])
                Fail("a layout that does not match its panes");
            seen[std::size_t(node.Pane)] = true;
            return;
        }
        // A split directly inside one of its own kind would be merged into its parent when
        // rebuilt, so the restored shape would differ.
        if (parent && parent->Split == node.Split) Fail("a split inside one of its kind");
        for (const TPaneTree& child : node.Children)
            visit(child, &node);
    };
    visit(tree, nullptr);
    for (const bool s : seen)
        if (!s) Fail("a layout that does not match its panes");
}

std::vector<std::string> UnsavedFields(const TSSHConnection& c) {
    return {c.Name,
            c.URL,
            std::to_string(c.Port),
            std::to_string(c.Protocol),
            c.Login,
            std::to_string(c.AuthType),
            c.PrivateKeyFile,
            c.PrivateKeyProtected,
            std::to_string(c.TerminalType),
            c.Encoding,
            c.JumpHost,
            c.StaticPrompt,
            std::to_string(c.PromptKind),
            std::to_string(c.KeepAliveSeconds),
            c.Environment,
            c.Tunnels,
            std::to_string(c.ForwardAgent),
            std::to_string(c.ForwardX11)};
}
// Must equal the number of entries UnsavedFields returns; UnsavedRecord relies on it to check a
// line's length.
constexpr std::size_t UnsavedFieldCount = 18;

TSSHConnection UnsavedRecord(const std::vector<std::string_view>& f) {
    // f[0] "pane", f[1] "unsaved", then the fields as UnsavedFields lists them.
    if (f.size() != 2 + UnsavedFieldCount) Fail("a bad pane");
    auto text = [&](std::size_t i) { return Unescape(f[2 + i]); };
    auto number = [&](std::size_t i) { return Number(f[2 + i]); };
    TSSHConnection c;
    c.Name = text(0);
    c.URL = text(1);
    c.Port = number(2);
    c.Protocol = number(3);
    c.Login = text(4);
    c.AuthType = number(5);
    c.PrivateKeyFile = text(6);
    c.PrivateKeyProtected = text(7);
    c.TerminalType = number(8);
    c.Encoding = text(9);
    c.JumpHost = text(10);
    c.StaticPrompt = text(11);
    c.PromptKind = number(12);
    c.KeepAliveSeconds = number(13);
    c.Environment = text(14);
    c.Tunnels = text(15);
    c.ForwardAgent = number(16);
    c.ForwardX11 = number(17);
    // Passwords are not stored, so the restored record must not claim one is saved.
    c.SavePassword = false; // asked for again
    return c;
}

void Line(std::string& out, const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i)
        out += (i ? std::string(1, Separator) : std::string()) + fields[i];
    out += '\n';
}

} // namespace

std::string RestoreStateText(const TRestoreState& state) {
    std::string out(Magic);
    out += '\n';
    Line(out, {"current", std::to_string(state.Current)});
    for (const TRestoredTab& tab : state.Tabs) {
        Line(out, {"tab", Escape(tab.Name)});
        std::string layout;
        WriteTree(tab.Layout, layout);
        Line(out, {"layout", layout});
        Line(out, {"focus", std::to_string(tab.Focused)});
        Line(out, {"zoom", std::to_string(tab.Zoomed)});
        for (const TRestoredPane& pane : tab.Panes) {
            switch (pane.Kind) {
            case TRestoredPane::LocalShell:
                Line(out, {"pane", "local"});
                break;
            case TRestoredPane::Saved:
                Line(out, {"pane", "saved", Escape(pane.SavedName)});
                break;
            case TRestoredPane::Unsaved: {
                std::vector<std::string> fields = {"pane", "unsaved"};
                for (const std::string& field : UnsavedFields(pane.Record))
                    fields.push_back(Escape(field));
                Line(out, fields);
                break;
            }
            }
        }
    }
    out += "end\n";
    return out;
}

TRestoreState ParseRestoreState(std::string_view text) {
    // The size limit is checked before any splitting, so an oversized file costs nothing to
    // reject.
    if (text.size() > MaxRestoreFileBytes) Fail("the file is too large");
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // Every line, "end" included, must end in a newline; a file cut inside a line fails here.
        if (end == std::string_view::npos) Fail("the file ends mid-line");
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    if (lines.empty() || lines.front() != Magic) Fail("not a file of saved tabs");
    if (lines.back() != "end") Fail("the file is cut short");
    TRestoreState state;
    bool current = false;
    // Each tab is "tab", "layout", "focus", "zoom", then its panes.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::vector<std::string_view> f = Fields(lines[i]);
        auto expect = [&](std::string_view key) {
            const std::vector<std::string_view> next =
                i + 1 < lines.size() - 1 ? Fields(lines[++i]) : std::vector<std::string_view>{};
            if (next.size() != 2 || next[0] != key) Fail("a tab without its " + std::string(key));
            return next[1];
        };
        // A second "current" line does not match and falls through to the unknown-line failure.
        if (f[0] == "current" && f.size() == 2 && !current) {
            state.Current = Number(f[1]);
            current = true;
        } else if (f[0] == "tab" && f.size() == 2) {
            if (state.Tabs.size() == MaxRestoredTabs) Fail("too many tabs");
            TRestoredTab& tab = state.Tabs.emplace_back();
            tab.Name = Unescape(f[1]);
            tab.Layout = TTreeReader(expect("layout")).Read();
            tab.Focused = Number(expect("focus"));
            tab.Zoomed = Number(expect("zoom"));
        } else if (f[0] == "pane" && f.size() >= 2 && !state.Tabs.empty()) {
            TRestoredTab& tab = state.Tabs.back();
            if (tab.Panes.size() == MaxRestoredPanes) Fail("too many panes");
            TRestoredPane& pane = tab.Panes.emplace_back();
            if (f[1] == "local" && f.size() == 2) {
                pane.Kind = TRestoredPane::LocalShell;
            } else if (f[1] == "saved" && f.size() == 3) {
                pane.Kind = TRestoredPane::Saved;
                pane.SavedName = Unescape(f[2]);
            } else if (f[1] == "unsaved") {
                pane.Kind = TRestoredPane::Unsaved;
                pane.Record = UnsavedRecord(f);
            } else {
                Fail("a bad pane");
            }
        } else {
            Fail("an unknown line");
        }
    }
    if (!current) Fail("no current tab");
    for (const TRestoredTab& tab : state.Tabs) {
        const int panes = int(tab.Panes.size());
        // Trees are checked only here, after all the tab's pane lines, since the leaves are
        // indexes into Panes.
        CheckTree(tab.Layout, tab.Panes.size());
        // Focused must name a pane; Zoomed may also be -1 for no zoom.
        if (tab.Focused < 0 || tab.Focused >= panes || tab.Zoomed < -1 || tab.Zoomed >= panes)
            Fail("a focus outside its tab");
    }
    // With no tabs, Current 0 is still accepted; otherwise it must be a tab's index.
    if (state.Current < 0 || (state.Current >= int(state.Tabs.size()) && state.Current != 0))
        Fail("a current tab that is not there");
    return state;
}

TPaneTree PaneTreeOf(const TPaneLayout& layout, const std::vector<int>& panes) {
    std::function<TPaneTree(const TPaneLayout::TNode&)> convert = [&](const auto& node) {
        TPaneTree tree;
        if (node.IsLeaf()) {
            // A pane id's index is its place in panes: with panes {7, 3}, a leaf for pane 3
            // becomes 1.
            for (std::size_t i = 0; i < panes.size(); ++i)
                if (panes[i] == node.Pane) tree.Pane = int(i);
            return tree;
        }
        tree.Split = node.Split;
        tree.Shares = node.Shares;
        for (const auto& child : node.Children)
            tree.Children.push_back(convert(*child));
        return tree;
    };
    // An empty layout gives a default TPaneTree.
    return layout.RootNode() ? convert(*layout.RootNode()) : TPaneTree{};
}

int FirstPaneOf(const TPaneTree& tree) {
    // The leftmost leaf, following first children down; every split read by the parser has at
    // least two children.
    return tree.Pane >= 0 ? tree.Pane : FirstPaneOf(tree.Children.front());
}

// A split's first child takes the split's place; each further child goes beside the one
// before it, so that all join the one split; then each child grows its own shape.
std::vector<TSplitStep> SplitStepsOf(const TPaneTree& tree) {
    std::vector<TSplitStep> steps;
    std::function<void(const TPaneTree&)> build = [&](const TPaneTree& node) {
        if (node.Pane >= 0) return;
        // For h(0, v(1,2), 3) this gives (0,h,1) and (1,h,3), then for the inner split (1,v,2);
        // since a new pane beside a pane of a same-kind split joins it, 1 and 3 enter the outer
        // split before 1 is split vertically.
        for (std::size_t i = 1; i < node.Children.size(); ++i)
            steps.push_back(
                {FirstPaneOf(node.Children[i - 1]), node.Split, FirstPaneOf(node.Children[i])});
        for (const TPaneTree& child : node.Children)
            build(child);
    };
    build(tree);
    return steps;
}

void ApplyShares(TPaneLayout& layout, const TPaneTree& tree) {
    std::function<void(const TPaneLayout::TNode&, const TPaneTree&)> apply =
        [&](const TPaneLayout::TNode& node, const TPaneTree& part) {
            // A node whose child count differs from the saved one is left with its current shares,
            // along with everything below it.
            if (node.IsLeaf() || node.Children.size() != part.Children.size()) return;
            layout.SetShares(&node, part.Shares);
            for (std::size_t i = 0; i < part.Children.size(); ++i)
                apply(*node.Children[i], part.Children[i]);
        };
    if (layout.RootNode()) apply(*layout.RootNode(), tree);
}

TRestoredPane UnsavedPane(const TSSHConnection& record) {
    TRestoredPane pane;
    // A local shell record is kept as a LocalShell pane, so it never needs a connection line of
    // its own.
    pane.Kind = record.IsLocalShell() ? TRestoredPane::LocalShell : TRestoredPane::Unsaved;
    pane.Record = record;
    pane.Record.Password.clear();
    pane.Record.KeyPassword.clear();
    pane.Record.PasswordKey.clear();
    pane.Record.SavePassword = false;
    return pane;
}

} // namespace korvane
