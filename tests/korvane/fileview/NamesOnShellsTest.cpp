// Hostile folder names typed into real interactive shells on a pseudo-terminal, the way
// the File View and a snippet type them: a double click, the directory box and a
// CONTEXT value. Each must end in its folder or be refused; a name's bytes never work
// as keys of the tty or of the line editor (bash's readline in the C locale, where a
// byte >= 0x80 is a Meta key; dash on the tty's own line editing; busybox ash's editor).
#include "engine/TerminalEngineShared.h"
#include "korvane/SnippetRunnerCommand.h"
#include "session/FileViewListing.h"
#include "tests/engine/EngineHarness.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace korvane {
namespace {

using testing::TEngineHarness;
namespace fs = std::filesystem;

// The prompt ending the last line: an echoed command after it is not one.
const std::string Prompt = std::string("regex:") + TEngineHarness::Prompt + "$";

// Each "touch CANARY" would run if a byte before it ended or erased the cd line.
constexpr const char* Payload = "touch CANARY #";

struct TName {
    std::string Bytes;
    bool Refused = false;
};

std::vector<TName> HostileNames() {
    std::vector<TName> names;
    // Every control byte, each followed by a command: ^C and ^Z signal, ^D ends input,
    // CR and LF end the line, ^U ^W and DEL erase, ^V quotes the next key, ESC starts
    // readline's Meta-# (comment the line out and accept it), tab completes.
    for (int byte = 1; byte < 0x20; ++byte)
        names.push_back({"x" + std::string(1, char(byte)) + Payload});
    names.push_back({"x\x1B#" + std::string(Payload)});
    names.push_back({"x\x7F" + std::string(Payload)});
    names.push_back({std::string(7, '\x7F') + Payload}); // rubs out "cd './" whole
    names.push_back({"x\xA3" + std::string(Payload)});   // Meta-# in a C locale
    for (const char* plain :
         {"it's", "''", "say \"hi\"", "$(touch CANARY)", "`touch CANARY`", "a;touch CANARY",
          "a&&touch CANARY", "-x", "-", "--help", "  two  spaces ", "%s%n\\0\\101", "!!", "~", "*"})
        names.push_back({plain});
    names.push_back({"caf\xE9"});                  // not UTF-8
    names.push_back({"\xE6\x97\xA5\xE6\x9C\xAC"}); // UTF-8
    names.push_back({"\x80\xFF\x01"
                     "7"});          // a digit after an escape
    names.push_back({"\x15%b\x15"}); // "%" inside the printf piece, in octal
    names.push_back({"\x15"
                     "abcde\x15"}); // two pieces round a quoted one
    std::string longest;            // 255 bytes, every other one a control
    while (longest.size() < 254)
        longest += "\x15y";
    names.push_back({longest + "z"});
    names.push_back({"x\n", true}); // a command substitution would drop the line feed
    names.push_back({"x\n\n", true});
    names.push_back({std::string(255, '\xA3'), true}); // longer than a line editor takes
    return names;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool CanaryAnywhere(const fs::path& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename() == "CANARY") return true;
    return false;
}

struct TShell {
    const char* Name;
    const char* Exec; // replaces the login shell
};

// The three ways a name is typed, each as the program sends it.
enum class TWay { DoubleClick, DirectoryBox, Context };

TShellText Line(TWay way, const std::string& root, const std::string& name) {
    switch (way) {
    case TWay::DoubleClick:
        return ChangeDirCommand(name);
    case TWay::DirectoryBox:
        return TypedChangeDirCommand(root + "/" + name);
    case TWay::Context: {
        TShellText value = PopupContextValue(name);
        if (!value.Refused()) value.Text = PrepareSnippetCommand("cd " + value.Text, true);
        return value;
    }
    }
    return {};
}

TEST(NamesOnShells, EveryNameEntersItsFolderOrIsRefusedAndNothingElseRuns) {
    const TShell shells[] = {
        {"bash",
         "exec env LC_ALL=C PS1='KV''PROMPT> ' INPUTRC=/dev/null bash --norc --noprofile -i\r"},
        {"dash", "exec env LC_ALL=C PS1='KV''PROMPT> ' dash -i\r"},
        {"busybox ash", "exec env LC_ALL=C PS1='KV''PROMPT> ' busybox sh -i\r"},
    };
    const std::vector<TName> names = HostileNames();
    for (const TShell& shell : shells) {
        SCOPED_TRACE(shell.Name);
        TEngineHarness h;
        const std::string root = fs::canonical(h.Home.Path()).string() + "/names";
        fs::create_directory(root);
        for (const TName& name : names) {
            if (name.Refused) continue;
            ASSERT_TRUE(fs::create_directory(root + "/" + name.Bytes));
        }
        const std::string out = fs::canonical(h.Home.Path()).string() + "/pwd.out";

        h.Engine.SetColumns(4000); // no wrapped line for an editor to draw again
        h.Engine.Connect("", 0, ProtocolLocalShell);
        ASSERT_TRUE(h.WaitConnected()) << h.Text;
        h.Engine.Send(shell.Exec);
        ASSERT_TRUE(h.WaitText(TEngineHarness::Prompt)) << h.Text;
        const std::string toRoot = "cd " + ShellQuote(root).Text + "\r";
        const std::string pwd = "pwd -P >" + ShellQuote(out).Text + "\r";

        for (const TName& name : names) {
            for (TWay way : {TWay::DoubleClick, TWay::DirectoryBox, TWay::Context}) {
                SCOPED_TRACE(::testing::Message() << "way " << int(way) << " name "
                                                  << ::testing::PrintToString(name.Bytes));
                const TShellText sent = Line(way, root, name.Bytes);
                if (name.Refused) {
                    EXPECT_TRUE(sent.Refused());
                    continue;
                }
                ASSERT_FALSE(sent.Refused()) << sent.Refusal;
                const std::string* line = &sent.Text;
                // Nothing but printable ASCII, and the line's own end.
                const std::string body = line->substr(0, line->size() - 1);
                EXPECT_TRUE(std::all_of(body.begin(), body.end(), [](char c) {
                    return c >= ' ' && c <= '~';
                })) << *line;
                ASSERT_EQ(h.Run(toRoot, Prompt).ErrorCode, 0) << h.Text;
                fs::remove(out);
                const TCommandResult changed = h.Run(*line, Prompt);
                ASSERT_EQ(changed.ErrorCode, 0) << changed.Output;
                ASSERT_EQ(h.Run(pwd, Prompt).ErrorCode, 0) << h.Text;
                EXPECT_EQ(ReadFile(out), root + "/" + name.Bytes + "\n") << changed.Output;
                ASSERT_FALSE(CanaryAnywhere(h.Home.Path())) << changed.Output;
            }
        }
        h.Engine.Disconnect();
        h.WaitDisconnected();
    }
}

} // namespace
} // namespace korvane
