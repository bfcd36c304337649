// The quick connect field's addresses: what each form opens, what is refused and why,
// and the history it keeps.
#include "config/QuickConnect.h"

#include <gtest/gtest.h>

using namespace korvane;

namespace {

// Names of saved connections and of ssh config aliases handed to every parse; an input equal to
// one of them opens that entry instead of a plain host.
const std::vector<std::string> Saved = {"web server", "db"};
const std::vector<std::string> Aliases = {"Jump-Box", "odd+alias"};

// One accepted input and what it must give: Protocol is 3 for ssh and 1 for telnet, Port 0 means
// no port was typed, and Shown is the normalised text kept in the history.
struct TGood {
    const char* Text;
    TQuickTarget::TKind Kind;
    int Protocol;
    const char* User;
    const char* Host;
    int Port;
    const char* Shown; // TQuickTarget::Text
};

TEST(QuickConnect, AddressesOpenWhatTheySay) {
    const TQuickTarget::TKind H = TQuickTarget::Address, A = TQuickTarget::SshAlias;
    const TGood cases[] = {
        {"example.org", H, 3, "", "example.org", 0, "example.org"},
        {"  bob@example.org  ", H, 3, "bob", "example.org", 0, "bob@example.org"},
        {"example.org:2222", H, 3, "", "example.org", 2222, "example.org:2222"},
        {"bob@10.0.0.5:65535", H, 3, "bob", "10.0.0.5", 65535, "bob@10.0.0.5:65535"},
        // The last "@" ends the user: logins may hold one.
        {"bob@corp@host", H, 3, "bob@corp", "host", 0, "bob@corp@host"},
        {"[::1]:2222", H, 3, "", "::1", 2222, "[::1]:2222"},
        {"[fe80::1%eth0]", H, 3, "", "fe80::1%eth0", 0, "[fe80::1%eth0]"},
        {"fe80::1", H, 3, "", "fe80::1", 0, "[fe80::1]"},
        {"root@[2001:db8::7]:22", H, 3, "root", "2001:db8::7", 22, "root@[2001:db8::7]:22"},
        {"::ffff:127.0.0.1", H, 3, "", "::ffff:127.0.0.1", 0, "[::ffff:127.0.0.1]"},
        {"jump-box", A, 3, "", "jump-box", 0, "jump-box"}, // aliases match without case
        {"me@Jump-Box:2200", A, 3, "me", "Jump-Box", 2200, "me@Jump-Box:2200"},
        {"odd+alias", A, 3, "", "odd+alias", 0, "odd+alias"},
        {"telnet://router:2323", H, 1, "", "router", 2323, "telnet://router:2323"},
        {"TELNET://admin@router/", H, 1, "admin", "router", 0, "telnet://admin@router"},
        {"telnet://jump-box", H, 1, "", "jump-box", 0, "telnet://jump-box"}, // no ssh alias
        {"ssh://bob@example.org:2222", H, 3, "bob", "example.org", 2222, "bob@example.org:2222"},
        {"ssh://[::1]", H, 3, "", "::1", 0, "[::1]"},
        {"ssh://jump-box", A, 3, "", "jump-box", 0, "jump-box"},
    };
    for (const TGood& c : cases) {
        const TQuickParse p = ParseQuickConnect(c.Text, Saved, Aliases);
        ASSERT_TRUE(p.Ok) << c.Text << ": " << p.Error;
        EXPECT_EQ(p.Target.Kind, c.Kind) << c.Text;
        EXPECT_EQ(p.Target.Protocol, c.Protocol) << c.Text;
        EXPECT_EQ(p.Target.User, c.User) << c.Text;
        EXPECT_EQ(p.Target.Host, c.Host) << c.Text;
        EXPECT_EQ(p.Target.Port, c.Port) << c.Text;
        EXPECT_EQ(p.Target.Text(), c.Shown) << c.Text;
        // What is kept in the history reads back as the same target.
        const TQuickParse again = ParseQuickConnect(p.Target.Text(), Saved, Aliases);
        // Parsing Shown again must give the same text and kind, so a history entry reopens the
        // same target; for "fe80::1" the second parse sees "[fe80::1]".
        ASSERT_TRUE(again.Ok) << c.Shown;
        EXPECT_EQ(again.Target.Text(), c.Shown);
        EXPECT_EQ(again.Target.Kind, c.Kind) << c.Shown;
    }
}

TEST(QuickConnect, ASavedConnectionsWholeNameOpensIt) {
    // A saved name may hold a space, which an address may not.
    TQuickParse p = ParseQuickConnect("web server", Saved, Aliases);
    ASSERT_TRUE(p.Ok) << p.Error; // a space, but the name of a saved connection
    EXPECT_EQ(p.Target.Kind, TQuickTarget::Saved);
    EXPECT_EQ(p.Target.SavedIndex, 0);
    p = ParseQuickConnect(" db ", Saved, Aliases);
    EXPECT_EQ(p.Target.Kind, TQuickTarget::Saved);
    EXPECT_EQ(p.Target.SavedIndex, 1);
    // Only the whole trimmed input is matched against saved names; with a user part, the input is
    // parsed as an address even though "db" is saved.
    p = ParseQuickConnect("bob@db", Saved, Aliases); // a host that happens to be named so
    EXPECT_EQ(p.Target.Kind, TQuickTarget::Address);
}

// Each refusal carries its own message, and the test compares the exact text the user sees; an
// empty, blank or scheme-only input gets the general hint.
TEST(QuickConnect, BadInputIsRefusedWithItsReason) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "Type a host, user@host:port, an ssh config alias or a telnet:// or ssh:// address."},
        {"   ",
         "Type a host, user@host:port, an ssh config alias or a telnet:// or ssh:// address."},
        {"ssh://", "Type a host, user@host:port, an ssh config alias or a telnet:// or ssh:// "
                   "address."},
        {"host:0", "The port must be a number from 1 to 65535."},
        {"host:65536", "The port must be a number from 1 to 65535."},
        {"host:22x", "The port must be a number from 1 to 65535."},
        {"host:-22", "The port must be a number from 1 to 65535."},
        {"[::1]:99999", "The port must be a number from 1 to 65535."},
        {"host:", "No port after \":\"."},
        {"my host", "An address has no spaces."},
        {"bob@ host", "An address has no spaces."},
        {"host\n", "The address holds a control character."},
        {"ho\x1bst", "The address holds a control character."},
        {"host\x7f", "The address holds a control character."},
        {"user@", "No host after \"user@\"."},
        {"@host", "No user name before \"@\"."},
        {":22", "No host before the port."},
        {"bob:secret@host",
         "A password has no place in the address: the login prompt asks for it."},
        {"[::1", "An IPv6 address ends with \"]\"."},
        {"[::1]22", "Only \":port\" may follow an IPv6 address in brackets."},
        {"[host]:22", "\"[host]\" is no IPv6 address."},
        {"host:22:33",
         "\"host:22:33\" is no IPv6 address; put one with a port in brackets: [::1]:22."},
        {"ftp://host", "Only ssh:// and telnet:// addresses can be opened."},
        {"ssh://host/etc", "An address names a host, not a path on it."},
        {"ho;st", "A host name has no \";\" in it."},
        {"telnet://odd+alias", "A host name has no \"+\" in it."},
        {std::string(MaxQuickConnectLength + 1, 'a'), "The address is too long."},
    };
    // Ok must be false and Error set for every case; ports outside 1 to 65535, trailing junk and a
    // sign all share one message.
    for (const auto& [text, message] : cases) {
        const TQuickParse p = ParseQuickConnect(text, Saved, Aliases);
        EXPECT_FALSE(p.Ok) << text;
        EXPECT_EQ(p.Error, message) << text;
    }
}

// QuickConnection builds an unsaved TSSHConnection from a parsed target, filling in the defaults a
// new connection gets.
TEST(QuickConnect, TheUnsavedConnectionHasTheDefaultsOfANewOne) {
    auto parse = [](const char* text) {
        TQuickParse p = ParseQuickConnect(text, Saved, Aliases);
        EXPECT_TRUE(p.Ok) << text;
        return QuickConnection(p.Target);
    };
    auto c = parse("bob@example.org");
    EXPECT_EQ(c->Name, "bob@example.org");
    EXPECT_EQ(c->URL, "example.org");
    // With no port typed, ssh gets 22; telnet gets 23, as the telnet case below shows.
    EXPECT_EQ(c->Port, 22);
    EXPECT_EQ(c->Protocol, 3);
    EXPECT_EQ(c->Login, "bob");
    EXPECT_EQ(c->AuthType, 0); // password: the login prompt asks for it
    EXPECT_EQ(c->TerminalType, 1);
    EXPECT_EQ(c->PromptKind, 1);
    EXPECT_TRUE(c->Password.empty());
    c = parse("telnet://[::1]");
    EXPECT_EQ(c->URL, "::1");
    EXPECT_EQ(c->Port, 23);
    EXPECT_EQ(c->Protocol, 1);
    // An alias connects by its name, so that its config applies; 22 gives way to its Port.
    c = parse("jump-box");
    EXPECT_EQ(c->URL, "jump-box");
    EXPECT_EQ(c->Port, 22);
    // An alias gets AuthType 2, where an address gets 0, and its login stays empty.
    EXPECT_EQ(c->AuthType, 2);
    EXPECT_TRUE(c->Login.empty());
}

// The history is newest first and holds no duplicates: remembering an entry already present moves
// it to the front, and an empty entry is ignored.
TEST(QuickConnect, HistoryKeepsTheNewestFirstOnceAndBounded) {
    std::vector<std::string> history = {"a", "b", "c"};
    RememberQuickConnect(history, "b");
    EXPECT_EQ(history, (std::vector<std::string>{"b", "a", "c"}));
    RememberQuickConnect(history, "");
    EXPECT_EQ(history.size(), 3u);
    // Thirty more entries go on top of the three: only the newest MaxQuickConnectHistory are kept,
    // h29 down to h10, so the bound is twenty, and a, b, c and h0 to h9 drop off.
    for (int i = 0; i < 30; ++i)
        RememberQuickConnect(history, "h" + std::to_string(i));
    ASSERT_EQ(history.size(), MaxQuickConnectHistory);
    EXPECT_EQ(history.front(), "h29");
    EXPECT_EQ(history.back(), "h10");
}

} // namespace
