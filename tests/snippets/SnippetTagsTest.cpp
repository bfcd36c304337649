/*
 * Tests the helpers that read placeholder tags out of a snippet command and fill them in:
 * GetSnippetTags finds uppercase TBOX, TBOXES and CONTEXT tags in order, GetParsedTags merges them
 * into one field per label with its default, and ApplyFields puts each label's value in place of
 * its tags. Explode, a splitter that keeps empty pieces, is checked alongside. The last test holds
 * each search to one pass over long lines of unfinished tags.
 */
#include "snippets/SnippetTags.h"

#include <gtest/gtest.h>

using namespace korvane;

TEST(SnippetTags, FindsTagsInOrder) {
    // A tag runs from "<" to the first ">" on the same line, and only the uppercase names count;
    // in "<<TBOX>>" the tag starts at the second "<".
    const std::pair<std::string, TStringArray> cases[] = {
        {"ls -l", {}},
        {"cp <TBOX:From:/tmp> <CONTEXT:To> <tbox:lower> <TBOXES>",
         {"<TBOX:From:/tmp>", "<CONTEXT:To>", "<TBOXES>"}},
        {"<TBOX:a<TBOX:b>", {"<TBOX:a<TBOX:b>"}},  // shortest run up to the first ">"
        {"<TBOX:a\r\n:b> <TBOX:c>", {"<TBOX:c>"}}, // never across a line break
        {"<TBOX:x\n> <CONTEXT>", {"<CONTEXT>"}},
        {"<<TBOX>>", {"<TBOX>"}},
    };
    for (const auto& [command, tags] : cases)
        EXPECT_EQ(GetSnippetTags(command), tags) << command;
}

TEST(SnippetTags, ExplodeKeepsEmptyPieces) {
    // An empty separator returns the text as one piece; otherwise each case gives one piece more
    // than it has separators, empty ones included.
    const std::tuple<std::string, std::string, TStringArray> cases[] = {
        {"a::b", ":", {"a", "", "b"}},
        {"abc", ":", {"abc"}},
        {"", ":", {""}},
        {":", ":", {"", ""}},
        {"a<>b<>", "<>", {"a", "b", ""}},
        {"abc", "", {"abc"}},
    };
    for (const auto& [text, sep, pieces] : cases)
        EXPECT_EQ(Explode(text, sep), pieces) << text;
}

TEST(SnippetTags, MergesFieldsByLabel) {
    // Prints each field as type|label|default; the second argument is what a CONTEXT field takes
    // as its default, here a quoted file name.
    auto fields = [](const std::string& command) {
        std::string out;
        for (const TFields& f : GetParsedTags(GetSnippetTags(command), "'a b.txt'"))
            out += f.TagType + "|" + f.Label + "|" + f.DefaultValue + ";";
        return out;
    };
    // Tags sharing a label merge into one field and the first tag's default wins, even an empty
    // one; labels that differ in case stay apart.
    EXPECT_EQ(fields("cd <TBOX:Dir:/tmp> && ls <TBOX:Dir>"), "TBOX|Dir|/tmp;");
    EXPECT_EQ(fields("<TBOX:Dir> <TBOX:Dir:/tmp>"), "TBOX|Dir|;"); // the first tag decides
    EXPECT_EQ(fields("<TBOX:Dir:a> <TBOX:Dir2:b> <TBOX:dir:c>"),
              "TBOX|Dir|a;TBOX|Dir2|b;TBOX|dir|c;");
    // A CONTEXT field ignores its own default and takes the given one, while a default ends at the
    // next ":", so 12:30 gives 12.
    EXPECT_EQ(fields("rm <CONTEXT:Name:ignored>"), "CONTEXT|Name|'a b.txt';");
    EXPECT_EQ(fields("sleep <TBOX:Time:12:30>"), "TBOX|Time|12;");
    EXPECT_EQ(fields("<TBOX> <TBOXES> <TBOX:Count>"),
              "TBOX||;TBOX|Count|;"); // TBOXES shares the empty label
    EXPECT_EQ(fields("<TBOXES:L:d>"), "TBOXES|L|;");
    EXPECT_EQ(fields("none"), "");
}

TEST(SnippetTags, ApplyFieldsReplacesTheTagsOfEachLabel) {
    struct TCase {
        std::string Command;
        std::vector<TFieldValue> Rows;
        std::string Result;
    };
    // Values go in literally: "$", "\\" and "&" are not treated as references, and inserted text
    // is not searched again. Only tags with exactly the label are replaced, whatever their type,
    // and a whole tag goes even when its default holds ":". With the empty label only bare <TBOX>
    // and <CONTEXT> are replaced. Lowercase tags, longer labels, unclosed tags and tags split by a
    // line break stay as written.
    const TCase cases[] = {
        {"ls -l", {}, "ls -l"},
        {"cd <TBOX:Dir:/tmp> && ls <TBOX:Dir>", {{"Dir", "/var"}}, "cd /var && ls /var"},
        {"<TBOX:Dir> <TBOX:Dir2:x> <CONTEXT:Dir>", {{"Dir", "a"}, {"Dir2", "b"}}, "a b a"},
        {"echo <TBOX:V>", {{"V", "$1 \\1 \\\\ & $&"}}, "echo $1 \\1 \\\\ & $&"},
        {"<TBOX:A> <TBOX:B>",
         {{"A", "<TBOX:B>"}, {"B", "b"}},
         "<TBOX:B> b"}, // values are not searched again
        {"<TBOX> <CONTEXT> <TBOX::def> <TBOXES>", {{"", "v"}}, "v v <TBOX::def> <TBOXES>"},
        {"sleep <TBOX:Time:12:30>", {{"Time", "5"}}, "sleep 5"},
        {"<TBOX:Dir:a\r\nb> <TBOX:Dir:c", {{"Dir", "x"}}, "<TBOX:Dir:a\r\nb> <TBOX:Dir:c"},
        {"<tbox:Dir> <TBOX:Dirs>", {{"Dir", "x"}}, "<tbox:Dir> <TBOX:Dirs>"},
        {"rm <CONTEXT:Name>", {{"Name", "'a b.txt'"}}, "rm 'a b.txt'"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ApplyFields(c.Command, c.Rows), c.Result) << c.Command;
}

// Long lines of unfinished tags: each search must stay one pass over the line.
TEST(SnippetTags, UnfinishedTagsOnLongLinesStayLinear) {
    // 200000 copies of "<TBOX:x:" with no ">", so no tag closes and nothing is found or replaced.
    std::string open;
    for (int i = 0; i < 200000; ++i)
        open += "<TBOX:x:";
    EXPECT_EQ(GetSnippetTags(open), TStringArray{});
    EXPECT_EQ(GetSnippetTags(">" + open), TStringArray{});
    EXPECT_EQ(ApplyFields(open, {{"x", "v"}}), open);
    // One closing ">" makes the whole line a single tag that starts at the first "<" and has the
    // label x, so it is replaced as one.
    const TStringArray closed = GetSnippetTags(open + ">");
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].size(), open.size() + 1);
    EXPECT_EQ(ApplyFields(open + ">", {{"x", "v"}}), "v");
}
