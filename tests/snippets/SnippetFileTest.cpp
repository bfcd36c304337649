/*
 * Tests the snippet store's text form: a system of groups, each holding snippets with a name,
 * description, command and two flags, is written by ToText or SaveToFile and read back by
 * LoadFromText or LoadFromFile. Dump flattens a system into one line per group and per snippet, so
 * each check compares a single string. The cases pin the exact written layout, how the reader
 * treats letter case, stray text and cut-off input, the per-group block used as undo, errors on
 * bad paths, and the object limit TTagCursor::MaxObjects on hostile input.
 */
#include "config/AtomicFile.h"
#include "snippets/SnippetSystem.h"
#include "snippets/TagCursor.h"
#include "tests/support/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>

using namespace korvane;
using korvane::test::TTempFolder;

namespace {

// One line per object, fields between "|", line breaks shown as "/".
std::string Dump(const TSnippetSystem& system) {
    // Turns each CR LF into "/" so that a multi-line field stays on its one dump line; a bare LF
    // is left as it is.
    auto show = [](std::string s) {
        for (std::size_t i; (i = s.find("\r\n")) != std::string::npos;)
            s.replace(i, 2, "/");
        return s;
    };
    std::string out;
    for (const auto& g : system.Groups) {
        // PopupKind is printed as a number: the cases below give 0 by default, 1 for popupfolders
        // and 2 for POPUPFILES.
        out += "G" + std::to_string(g->PopupKind) + "|" + show(g->Name) + "\n";
        for (const auto& s : g->Snippets)
            out += " S|" + show(s->Name) + "|" + show(s->Description) + "|" + show(s->Command) +
                   "|" + (s->HasWindow ? "W" : "-") + (s->InvalidateDir ? "I" : "-") + "\n";
    }
    return out;
}

// The exact bytes ToText writes for one group with one snippet: CR LF line ends, two-space
// indents, the description's line break written as <B>, the command kept as written with its tag,
// and the flags as <WINDOW 1> and <INVALIDATE 0>.
const char* const kWorkedExample = "<SNIPPET_GROUP>\r\n"
                                   "  <NAME>Disk</NAME>\r\n"
                                   "  <SNIPPET>\r\n"
                                   "    <NAME>Usage</NAME>\r\n"
                                   "    <DESC>Disk usage<B>of a folder</DESC>\r\n"
                                   "    <CMD>du -sh <TBOX:Folder:.></CMD>\r\n"
                                   "    <WINDOW 1>\r\n"
                                   "    <INVALIDATE 0>\r\n"
                                   "  </SNIPPET>\r\n"
                                   "</SNIPPET_GROUP>\r\n";

} // namespace

TEST(SnippetFile, WritesTheWorkedExampleAndReadsItBack) {
    TSnippetSystem system;
    // AddGroup and AddSnippet return an index into Groups and Snippets; a new snippet has
    // HasWindow set and InvalidateDir clear, which is what the written flags show.
    auto& group = *system.Groups[system.AddGroup("Disk")];
    auto& snippet = *group.Snippets[group.AddSnippet("Usage")];
    snippet.Description = "Disk usage\r\nof a folder";
    snippet.Command = "du -sh <TBOX:Folder:.>";
    EXPECT_EQ(system.ToText(), kWorkedExample);

    TSnippetSystem back;
    back.LoadFromText(kWorkedExample);
    EXPECT_EQ(Dump(back), "G0|Disk\n S|Usage|Disk usage/of a folder|du -sh <TBOX:Folder:.>|W-\n");

    // A non-zero PopupKind writes a <POPUPFILES> line before <NAME>: 17 characters for the group
    // line, 16 for the popup line and 4 for "  <N" make the 37 compared.
    group.PopupKind = TSnippetGroup::PopupFiles;
    EXPECT_EQ(system.ToText().substr(0, 37), "<SNIPPET_GROUP>\r\n  <POPUPFILES>\r\n  <N");
}

// Names and texts hold "<", ">", "&", "&gt;", a blank line and a lowercase tbox tag, across every
// PopupKind and flag mix, with empty-named snippets and an empty-named group, all of which must
// come back unchanged.
TEST(SnippetFile, RoundTripsThroughTheFile) {
    TTempFolder dir{"kv-snip"};
    TSnippetSystem system;
    for (int kind = 0; kind < 3; ++kind) {
        auto& g = *system.Groups[system.AddGroup("group " + std::to_string(kind))];
        g.PopupKind = kind;
        auto& s = *g.Snippets[g.AddSnippet("s<1>")];
        s.Description = "line one\r\n\r\nline & three <i>x</i>";
        s.Command = "find <CONTEXT:Dir> -name '*.c' | wc -l &gt; out\r\necho <tbox:lower:x>";
        s.HasWindow = kind != 1;
        s.InvalidateDir = kind == 2;
        g.AddSnippet("");
    }
    system.AddGroup("");
    system.SaveToFile(dir.File("snippets.ini"));
    struct stat st {};
    ::stat(dir.File("snippets.ini").c_str(), &st);
    // The saved file is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    TSnippetSystem back;
    // Loading replaces what the system held, so the "replaced" group is gone after the load.
    back.AddGroup("replaced");
    back.LoadFromFile(dir.File("snippets.ini"));
    EXPECT_EQ(Dump(back), Dump(system));

    TSnippetSystem empty;
    // An empty system saves as an empty file, and loading that file leaves no groups.
    empty.SaveToFile(dir.File("empty.ini"));
    std::string text;
    ASSERT_TRUE(ReadWholeFile(dir.File("empty.ini"), text));
    EXPECT_EQ(text, "");
    back.LoadFromFile(dir.File("empty.ini"));
    EXPECT_EQ(back.Count(), 0);
}

TEST(SnippetFile, ReaderRules) {
    // Each pair is file text and the dump it must give. Lowercase snippet_group is skipped
    // entirely, while an unknown top-level tag such as <OTHER> yields an empty group. An uppercase
    // WINDOW tag with anything other than " 1" after its name clears the flag, INVALIDATE needs
    // exactly " 1", and a WINDOW tag in any other case is ignored. A stray "<" inside a field eats
    // the rest, and text cut off mid-field keeps what came before.
    const std::pair<std::string, std::string> cases[] = {
        {"<SNIPPET_GROUP><SNIPPET><DESC>a<B>b<b>c</DESC></SNIPPET></SNIPPET_GROUP>",
         "G0|\n S||a/b<b>c||W-\n"},
        {"<SNIPPET_GROUP><NAME>x <tbox:y> z</NAME><SNIPPET><CMD>ls "
         "<tbox:y></cmd></SNIPPET></SNIPPET_GROUP>",
         "G0|x <TBOX:Y> z\n S|||ls <tbox:y>|W-\n"},
        {"<snippet_group><name>lower</name></snippet_group>", ""},
        {"<snippet_group><name>a</name></snippet_group>\r\n<SNIPPET_GROUP><NAME>b</NAME></"
         "SNIPPET_GROUP>",
         "G0|a\nG0|b\n"},
        {"<OTHER>\r\n<SNIPPET_GROUP><NAME>real</NAME></SNIPPET_GROUP>", "G0|\nG0|real\n"},
        {"<SNIPPET_GROUP><popupfolders><SNIPPET><WINDOW yes><INVALIDATE 1></SNIPPET>"
         "<SNIPPET><WINDOW  1></SNIPPET><SNIPPET><window 1><WINDOW></SNIPPET>"
         "<SNIPPET><Window 1><INVALIDATE 1 ></SNIPPET></SNIPPET_GROUP>",
         "G1|\n S||||-I\n S||||--\n S||||--\n S||||W-\n"},
        {"junk <SNIPPET_GROUP> text <EXTRA a=b> <NAME>n</NAME> more <SNIPPET> <foo bar> "
         "<NAME>s</NAME>"
         "<UNKNOWN></SNIPPET></SNIPPET_GROUP> tail",
         "G0|n\n S|s|||W-\n"},
        // The file ends inside the command: what was read stays, the command keeps its value.
        {"<SNIPPET_GROUP><NAME>g</NAME><SNIPPET><NAME>s</NAME><CMD>echo", "G0|g\n S|s|||W-\n"},
        // A lone "<" swallows the tags after it up to the end.
        {"<SNIPPET_GROUP><SNIPPET><NAME>a < b</NAME><CMD>c</CMD></SNIPPET></SNIPPET_GROUP>",
         "G0|\n S||||W-\n"},
        // LF line ends: a multi-line command comes back with CR LF.
        {"<SNIPPET_GROUP>\n<SNIPPET>\n<CMD>one\ntwo</CMD>\n</SNIPPET>\n</SNIPPET_GROUP>\n",
         "G0|\n S|||one/two|W-\n"},
        {"<SNIPPET_GROUP><POPUPFILES><NAME>a>b</NAME></SNIPPET_GROUP>", "G2|a>b\n"},
        {"", ""},
        {"<", ""},
    };
    // A fresh system per case keeps one file's groups out of the next dump; the file text is
    // printed on failure.
    for (const auto& [file, dump] : cases) {
        TSnippetSystem system;
        system.LoadFromText(file);
        EXPECT_EQ(Dump(system), dump) << file;
    }
}

// WriteBlock appends a group's text and ReadBlock later consumes it from the front of the string,
// restoring the group exactly, PopupKind included.
TEST(SnippetFile, GroupBlockIsTheEditorsUndo) {
    TSnippetSystem system;
    system.LoadFromText(kWorkedExample);
    TSnippetGroup& group = *system.Groups[0];
    group.PopupKind = TSnippetGroup::PopupFolders;
    const std::string before = Dump(system);
    std::string text;
    group.WriteBlock(text);

    group.Snippets[0]->Command = "edited";
    group.AddSnippet("added");
    group.Name = "renamed";
    group.Clear();
    // Clear also resets PopupKind to 0, besides dropping the name and the snippets.
    EXPECT_EQ(Dump(system), "G0|\n");
    group.ReadBlock(text);
    EXPECT_EQ(Dump(system), before);
    EXPECT_EQ(text, "\r\n"); // only what followed the block is left

    // Out-of-range indexes for DeleteSnippet and DeleteGroup change nothing; a valid one removes
    // the item, and deleting group 0 moves the later group to the front.
    group.DeleteSnippet(3);
    group.DeleteSnippet(-1);
    system.DeleteGroup(1);
    EXPECT_EQ(Dump(system), before);
    group.DeleteSnippet(0);
    system.AddGroup("second");
    system.DeleteGroup(0);
    EXPECT_EQ(Dump(system), "G0|second\n");
}

// A missing file leaves the groups untouched without throwing; a folder in its place throws
// TFileError and also keeps them, and saving under a folder that doesn't exist throws TFileError.
TEST(SnippetFile, MissingOrUnreadableFileKeepsTheGroups) {
    TTempFolder dir{"kv-snip"};
    TSnippetSystem system;
    system.AddGroup("kept");
    system.LoadFromFile(dir.File("snippets.ini"));
    std::filesystem::create_directory(dir.File("folder.ini"));
    EXPECT_THROW(system.LoadFromFile(dir.File("folder.ini")), TFileError);
    EXPECT_EQ(Dump(system), "G0|kept\n");
    EXPECT_THROW(system.SaveToFile(dir.File("no/such/snippets.ini")), TFileError);
}

TEST(SnippetFile, HostileFilesEndTheReaderWithinBounds) {
    // About 100 MiB of input, far more objects than MaxObjects allows.
    const std::size_t huge = 100u << 20;
    std::string stray;
    stray.reserve(huge + 64);
    while (stray.size() < huge)
        stray += "<x>";
    TSnippetSystem system;
    system.LoadFromText(stray + "<SNIPPET_GROUP><NAME>last</NAME></SNIPPET_GROUP>");
    // Each stray <x> becomes an empty group, as <OTHER> does above, so reading stops at MaxObjects
    // groups and the real group at the end is never reached.
    EXPECT_EQ(system.Count(), static_cast<int>(TTagCursor::MaxObjects));

    std::string many = "<SNIPPET_GROUP>";
    many.reserve(huge + 64);
    while (many.size() < huge)
        many += "<SNIPPET></SNIPPET>";
    system.LoadFromText(many);
    ASSERT_EQ(system.Count(), 1);
    // The group counts as one of the objects, so it holds MaxObjects - 1 snippets.
    EXPECT_EQ(system.Groups[0]->Count() + 1, static_cast<int>(TTagCursor::MaxObjects));

    // The limit is on objects, not on field length: a 1 MiB name comes back whole.
    const std::string longName(1u << 20, 'n');
    system.LoadFromText("<SNIPPET_GROUP><NAME>" + longName + "</NAME></SNIPPET_GROUP>");
    EXPECT_EQ(system.Groups[0]->Name, longName);

    // Random bytes from a fixed seed, so a failure repeats.
    std::mt19937 rng(3);
    std::string garbage(1u << 16, '\0');
    for (char& c : garbage)
        c = static_cast<char>(rng() & 0xFF);
    system.LoadFromText(garbage); // anything at all: must end without harm
    // With every "<" replaced the garbage holds no tags, so none of it becomes a group, and the
    // one real group after it is read; the count of 1 also shows the load dropped the earlier
    // groups.
    for (char& c : garbage)
        if (c == '<') c = '!';
    system.LoadFromText(garbage + "<SNIPPET_GROUP><NAME>after</NAME></SNIPPET_GROUP>");
    ASSERT_EQ(system.Count(), 1);
    EXPECT_EQ(system.Groups[0]->Name, "after");
}
