#include "session/PromptTracking.h"

#include <gtest/gtest.h>
#include <vector>

using namespace korvane;

namespace {

// A command runs from the line that starts it until a prompt that follows its echo.
TEST(PromptTracking, ACommandRunsUntilThePromptAfterItsLine) {
    struct TStep {
        char Kind; // 'S' sent, 'R' received, 'H' received with listings hidden, 'C' connected
        const char* Bytes;
    };
    struct TCase {
        const char* Name;
        std::vector<TStep> Steps;
        bool Running;
    } cases[] = {
        {"nothing sent", {{'R', "$ "}}, false},
        {"keys without Enter", {{'S', "ls -l"}}, false},
        {"a line", {{'S', "ls\r"}}, true},
        {"a line by line feed", {{'S', "ls\n"}}, true},
        {"output and prompt in one chunk", {{'S', "ls\r"}, {'R', "ls\r\na b\r\n$ "}}, false},
        {"output, then the prompt", {{'S', "ls\r"}, {'R', "ls\r\na b\r\n"}, {'R', "$ "}}, false},
        // The shell drew its prompt before it read the line typed ahead.
        {"prompt before the echo", {{'S', "ls\r"}, {'R', "$ "}, {'R', "ls\r\na b\r\n"}}, true},
        {"prompt before the echo, then after the output",
         {{'S', "ls\r"}, {'R', "$ "}, {'R', "ls\r\na b\r\n"}, {'R', "$ "}},
         false},
        {"a question that is no prompt", {{'S', "su\r"}, {'R', "su\r\nPassword: "}}, true},
        {"its answer",
         {{'S', "su\r"}, {'R', "su\r\nPassword: "}, {'S', "pw\r"}, {'R', "\r\n# "}},
         false},
        {"a prompt seen with listings hidden", {{'S', "ls\r"}, {'H', "ls\r\n$ "}}, false},
        {"a line feed before the line was sent",
         {{'R', "a\r\n"}, {'S', "ls\r"}, {'R', "$ "}},
         true},
        {"a new connection", {{'S', "sleep 9\r"}, {'C', ""}}, false},
    };
    for (const TCase& c : cases) {
        TPromptTracking prompts;
        prompts.SetPrompt(1, "[\\$%#>] $");
        for (const TStep& step : c.Steps) {
            if (step.Kind == 'S') prompts.Sent(step.Bytes);
            if (step.Kind == 'R' || step.Kind == 'H')
                prompts.Received(step.Bytes, step.Kind == 'R');
            if (step.Kind == 'C') prompts.Connected("user", "");
        }
        EXPECT_EQ(prompts.CommandRunning(), c.Running) << c.Name;
    }
}

} // namespace
