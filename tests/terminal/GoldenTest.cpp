// Recorded output of real programs (80x25 under TERM=vt100, 80x24 under xterm-256color)
// replayed against the screens that were checked by eye once; and the termreplay tool that
// prints them.
#include "terminal/Terminal.h"
#include "tests/support/TempFolder.h"
#include "tools/ScreenDump.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

using namespace korvane;

namespace {

const char* const Recordings[] = {"demo", "ls-color", "vim", "top", "tmux", "dialog", "ls-utf8"};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string DataPath(const std::string& name) {
    return std::string(TEST_DATA_DIR "/") + name;
}

TEST(Golden, RecordingsGiveTheirScreensAtAnyChunkSize) {
    for (const char* name : Recordings) {
        const std::string stream = ReadFile(DataPath(std::string(name) + ".vt"));
        const std::string expected = ReadFile(DataPath(std::string(name) + ".screen"));
        for (std::size_t chunk :
             {std::size_t{1}, std::size_t{5}, std::size_t{4096}, stream.size()}) {
            TTerminal term;
            for (std::size_t at = 0; at < stream.size(); at += chunk) {
                term.Write(std::string_view(stream).substr(at, chunk));
            }
            EXPECT_EQ(DumpText(term.Screen(), true, true, true, &term.Clusters()), expected)
                << name << ", chunk " << chunk;
        }
    }
}

// Programs recorded under TERM=xterm-256color with UTF-8 text at 80x24, replayed in the
// xterm type.
const char* const XtermRecordings[] = {
    "tree-utf8", "git-graph", "less-utf8",    "vim-utf8",  "htop",         "mc",       "tmux-utf8",
    "nvim",      "nvim-menu", "nvim-colours", "nvim-quit", "tmux-margins", "nvim-tmux"};

// A pty resize at the offset in the stream where it came, while the program was quiet; the
// program redraws at the new size.
struct TResize {
    std::size_t At;
    int Columns, Rows;
};

// The screen a recording leaves in the xterm type at 80x24, fed in pieces of chunk bytes that
// also end at each resize.
std::string ReplayXterm(const std::string& stream, std::size_t chunk,
                        const std::vector<TResize>& resizes = {}) {
    TTerminal term;
    term.SetType(TTerminalType::Xterm256Color);
    term.Resize(80, 24);
    std::size_t at = 0;
    auto feedTo = [&](std::size_t end) {
        while (at < end) {
            const std::size_t n = std::min(chunk, end - at);
            term.Write(std::string_view(stream).substr(at, n));
            at += n;
        }
    };
    for (const TResize& r : resizes) {
        feedTo(r.At);
        term.Resize(r.Columns, r.Rows);
    }
    feedTo(stream.size());
    return DumpText(term.Screen(), false, true, true, &term.Clusters());
}

TEST(Golden, XtermProgramsGiveTheirScreensAtAnyChunkSize) {
    for (const char* name : XtermRecordings) {
        const std::string stream = ReadFile(DataPath(std::string(name) + ".vt"));
        const std::string expected = ReadFile(DataPath(std::string(name) + ".screen"));
        for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, stream.size()})
            EXPECT_EQ(ReplayXterm(stream, chunk), expected) << name << ", chunk " << chunk;
    }
}

// Recordings during which the pty was resized.
struct TResizedRecording {
    const char* Name;
    std::vector<TResize> Resizes;
};

TEST(Golden, ProgramsRedrawAfterResizesAtAnyChunkSize) {
    const TResizedRecording recordings[] = {
        {"nvim-resize", {{4983, 100, 30}, {11327, 60, 20}, {14950, 80, 24}}}};
    for (const auto& [name, resizes] : recordings) {
        const std::string stream = ReadFile(DataPath(std::string(name) + ".vt"));
        const std::string expected = ReadFile(DataPath(std::string(name) + ".screen"));
        for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, stream.size()})
            EXPECT_EQ(ReplayXterm(stream, chunk, resizes), expected) << name << ", chunk " << chunk;
    }
}

// vttest screens (menus 1, 2, 3, 8 and the colour and VT220 screens of 11) at 80x24, each
// checked by eye against what the screen itself says it should show. The xterm type shows
// them all; the VT100 type keeps the dialect's old right-margin ways, which break two
// screens, and has no colours or VT220 functions for those of menu 11.
const char* const VtTestScreens[] = {
    "vttest-1-01",     "vttest-1-03",    "vttest-1-05",     "vttest-1-06",     "vttest-2-01",
    "vttest-2-02",     "vttest-2-03",    "vttest-2-11",     "vttest-2-12",     "vttest-2-13",
    "vttest-2-15",     "vttest-3-01",    "vttest-8-01",     "vttest-8-02",     "vttest-8-03",
    "vttest-8-04",     "vttest-8-05",    "vttest-8-06",     "vttest-8-07",     "vttest-11-1-2-2",
    "vttest-11-1-2-3", "vttest-11-6-2",  "vttest-11-6-3",   "vttest-11-6-4a",  "vttest-11-6-4b",
    "vttest-11-6-5a",  "vttest-11-6-5b", "vttest-11-6-7-2", "vttest-11-6-7-3", "vttest-11-6-7-6",
    "vttest-11-6-9"};
// The VT420 screens with side margins (menu 11 too, so the xterm type only).
const char* const VtTestMarginScreens[] = {"vttest-11-3-2-9", "vttest-11-3-3-9b",
                                           "vttest-11-3-3-13"};
bool NotForVT100(const std::string& name) {
    return name == "vttest-1-01" || name == "vttest-1-03" || name.starts_with("vttest-11-");
}

TEST(Golden, VtTestScreensAsVttestDescribesThem) {
    std::vector<const char*> names(std::begin(VtTestScreens), std::end(VtTestScreens));
    names.insert(names.end(), std::begin(VtTestMarginScreens), std::end(VtTestMarginScreens));
    for (const char* name : names) {
        const std::string stream = ReadFile(DataPath(std::string(name) + ".vt"));
        const std::string expected = ReadFile(DataPath(std::string(name) + ".screen"));
        for (TTerminalType type : {TTerminalType::Xterm256Color, TTerminalType::VT100}) {
            if (type == TTerminalType::VT100 && NotForVT100(name)) continue;
            for (std::size_t chunk : {std::size_t{1}, std::size_t{4096}}) {
                TTerminal term;
                term.SetType(type);
                term.Resize(80, 24);
                for (std::size_t at = 0; at < stream.size(); at += chunk)
                    term.Write(std::string_view(stream).substr(at, chunk));
                EXPECT_EQ(DumpText(term.Screen(), false, true, true), expected)
                    << name << " as " << TerminalTypeName(type) << ", chunk " << chunk;
            }
        }
    }
}

struct TRun {
    int status;
    std::string out;
};

TRun TermReplay(const std::string& args) {
    const std::string command = std::string(TERMREPLAY_PATH " ") + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {-1, {}};
    std::string out;
    char block[4096];
    for (std::size_t n; (n = fread(block, 1, sizeof block, pipe)) > 0;)
        out.append(block, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(TermReplay, PrintsTheGoldenScreen) {
    const TRun run = TermReplay("--chunk 7 --scrollback --attrs --cursor " + DataPath("vim.vt"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, ReadFile(DataPath("vim.screen")));
}

TEST(TermReplay, OptionsShapeTheOutput) {
    const TRun run = TermReplay("--cols 6 --rows 2 --cursor < " + DataPath("ls-color.vt"));
    EXPECT_EQ(run.status, 0);
    // From standard input, on a screen so narrow that the last listed name wrapped.
    EXPECT_EQ(run.out, "  src/\n\ncursor: x=0 y=1\n");
}

TEST(TermReplay, TypeChoosesTheDialect) {
    test::TTempFolder dir;
    const std::string file = dir.File("ech.vt");
    std::ofstream(file) << "abcd\x1b[1;2H\x1b[2X";
    // Erase characters is beyond VT100: ignored there, two blanks for xterm.
    EXPECT_EQ(TermReplay("--cols 4 --rows 1 " + file).out, "abcd\n");
    EXPECT_EQ(TermReplay("--type vt100 --cols 4 --rows 1 " + file).out, "abcd\n");
    EXPECT_EQ(TermReplay("--type xterm-256color --cols 4 --rows 1 " + file).out, "a  d\n");
}

TEST(TermReplay, AttrsShowExtendedColoursAttributesAndLinks) {
    test::TTempFolder dir;
    const std::string file = dir.File("colours.vt");
    std::ofstream(file) << "\x1b[38;5;196;48;2;1;2;3;3;9mA\x1b]8;;http://x/\x1b\\B\x1b[0;8mC";
    EXPECT_EQ(
        TermReplay("--type xterm-256color --attrs --cols 4 --rows 1 " + file).out,
        "ABC\nattrs:\n0: 0-0 196/#010203/IS 1-1 196/#010203/IS@http://x/ 2-2 d/d/H@http://x/\n");
    // The VT100 type shows the nearest of its eight colours and no link.
    EXPECT_EQ(TermReplay("--attrs --cols 4 --rows 1 " + file).out,
              "ABC\nattrs:\n0: 0-1 1/0/IS 2-2 d/d/H\n");
}

TEST(TermReplay, BadArgumentsAreRefusedClearly) {
    struct Case {
        const char* args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"--cols 0", 2, "--cols needs a number from 1 to 4096"},
        {"--rows", 2, "--rows needs a number from 1 to 4096"},
        {"--chunk 12x", 2, "--chunk needs a number"},
        {"--colour", 2, "unknown option --colour"},
        {"--type xterm", 2, "--type needs vt100 or xterm-256color"},
        {"--type", 2, "--type needs vt100 or xterm-256color"},
        {"a b", 2, "only one FILE may be given"},
        {"/nonexistent/stream.vt", 1, "cannot open /nonexistent/stream.vt"},
    };
    for (const Case& c : cases) {
        const TRun run = TermReplay(c.args);
        EXPECT_EQ(run.status, c.status) << c.args;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << c.args << ": " << run.out;
    }
}

} // namespace
