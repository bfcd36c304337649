// Recorded output of real programs (80x25, TERM=vt100) replayed against the screens that
// were checked by eye once; and the termreplay tool that prints them.
#include "terminal/Terminal.h"
#include "tools/ScreenDump.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/wait.h>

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
