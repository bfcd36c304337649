#include "session/PromptTracking.h"

#include <gtest/gtest.h>
#include <vector>

using namespace korvane;

namespace {

// A command runs from the line that starts it until a prompt that follows its output and
// stays the last thing received for a moment.
TEST(PromptTracking, ACommandRunsUntilThePromptAfterItsOutput) {
    struct TStep {
        char Kind; // 'S' sent, 'R' received, 'H' received with listings hidden, 'C' connected,
                   // 'W' a moment passes
        const char* Bytes;
    };
    struct TCase {
        const char* Name;
        std::vector<TStep> Steps;
        bool Running;
    } cases[] = {
        {"nothing sent", {{'R', "$ "}, {'W', ""}}, false},
        {"keys without Enter", {{'S', "ls -l"}}, false},
        {"a line", {{'S', "ls\r"}, {'W', ""}}, true},
        {"a line by line feed", {{'S', "ls\n"}}, true},
        {"output and prompt in one chunk",
         {{'S', "ls\r"}, {'R', "ls\r\na b\r\n$ "}, {'W', ""}},
         false},
        {"the prompt only just received", {{'S', "ls\r"}, {'R', "ls\r\na b\r\n$ "}}, true},
        {"output, then the prompt",
         {{'S', "ls\r"}, {'R', "ls\r\na b\r\n"}, {'R', "$ "}, {'W', ""}},
         false},
        // The shell drew its prompt before it read the line typed ahead.
        {"prompt before the echo",
         {{'S', "ls\r"}, {'R', "$ "}, {'W', ""}, {'R', "ls\r\na b\r\n"}},
         true},
        {"prompt before the echo, then after the output",
         {{'S', "ls\r"}, {'R', "$ "}, {'R', "ls\r\na b\r\n"}, {'R', "$ "}, {'W', ""}},
         false},
        // Typed before the first prompt: the driver echoes the line, then the shell prompts
        // and echoes it again at once.
        {"typed before the first prompt",
         {{'C', ""}, {'S', "ls\r"}, {'R', "ls\r\n"}, {'R', "$ "}, {'R', "ls\r\na\r\n"}, {'W', ""}},
         true},
        {"typed before the first prompt, all in one chunk",
         {{'C', ""}, {'S', "true\r"}, {'R', "true\r\n$ true\r\n$ "}, {'W', ""}},
         false},
        {"a question that is no prompt",
         {{'S', "su\r"}, {'R', "su\r\nPassword: "}, {'W', ""}},
         true},
        {"its answer",
         {{'S', "su\r"}, {'R', "su\r\nPassword: "}, {'S', "pw\r"}, {'R', "\r\n# "}, {'W', ""}},
         false},
        {"a prompt seen with listings hidden",
         {{'S', "ls\r"}, {'H', "ls\r\n$ "}, {'W', ""}},
         false},
        {"a line feed before the line was sent",
         {{'R', "a\r\n"}, {'S', "ls\r"}, {'R', "$ "}, {'W', ""}},
         true},
        {"a full-screen program left",
         {{'S', "vim x\r"},
          {'R', "vim x\r\n\x1b[?1049h~"},
          {'S', ":q\r"},
          {'R', "\x1b[?1049l"},
          {'R', "$ "},
          {'W', ""}},
         false},
        {"a full-screen program still shown",
         {{'S', "vim x\r"},
          {'R', "vim x\r\n\x1b[?1049h~"},
          {'S', ":s/a/$ /\r"},
          {'R', "\x1b[2;1Hb$ "},
          {'W', ""}},
         true},
        {"a new connection", {{'S', "sleep 9\r"}, {'C', ""}}, false},
    };
    for (const TCase& c : cases) {
        TPromptTracking prompts;
        prompts.SetPrompt(1, "[\\$%#>] $");
        TPromptTracking::TClock::time_point now{};
        for (const TStep& step : c.Steps) {
            if (step.Kind == 'S') prompts.Sent(step.Bytes);
            if (step.Kind == 'R' || step.Kind == 'H')
                prompts.Received(step.Bytes, step.Kind == 'R', now);
            if (step.Kind == 'C') prompts.Connected("user", "");
            if (step.Kind == 'W') now += TPromptTracking::QuietAtPrompt;
        }
        EXPECT_EQ(prompts.CommandRunning(now), c.Running) << c.Name;
    }
}

} // namespace
