// Which hops a connection's jump host names, from the saved connections.
#include "session/JumpRoute.h"

#include "config/SSHConnectionList.h"
#include "engine/EngineErrors.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Formats hops as login@host:port/method, comma separated, so an empty hop list gives an empty
// string and an empty login shows as a bare "@".
std::string Route(const std::vector<TJumpHop>& hops) {
    std::string text;
    for (const TJumpHop& h : hops)
        text += (text.empty() ? "" : ",") + h.Login + "@" + h.Host + ":" + std::to_string(h.Port) +
                "/" + std::to_string(h.Method);
    return text;
}

class JumpRoute : public ::testing::Test {
protected:
    TSSHConnectionList Saved;
    // Each saved connection gets host name.lan, port 22 and login u, so the expected routes can be
    // read off the name; authType and password vary the method chosen for its hop.
    TSSHConnection& Add(const std::string& name, const std::string& jump, int authType = 0,
                        const std::string& password = "pw") {
        TSSHConnection& c = *Saved.Item(Saved.Add());
        c.Name = name;
        c.URL = name + ".lan";
        c.Port = 22;
        c.Protocol = 3;
        c.Login = "u";
        c.AuthType = authType;
        c.Password = password;
        c.JumpHost = jump;
        return c;
    }
    // An unsaved connection carrying only a jump setting; its name "target" is what a malformed
    // entry's error quotes.
    TSSHConnection Target(const std::string& jump) {
        TSSHConnection c;
        c.Name = "target";
        c.JumpHost = jump;
        return c;
    }
};

TEST_F(JumpRoute, SavedNamesAndListsGiveTheHopsNearestFirst) {
    Add("gate", "");
    Add("inner", "gate", 2, "");
    Add("keyed", "", 1).PrivateKeyFile = "/k/id";
    struct Case {
        const char* Jump;
        const char* Route;
    } cases[] = {
        {"", ""},
        {"gate", "u@gate.lan:22/1"},                      // its saved password
        {"inner", "u@gate.lan:22/1,u@inner.lan:22/3"},    // its own jump first; no password
        {"keyed", "u@keyed.lan:22/3"},                    // its key file, then agent and keys
        {"me@far:2200,gate", "me@far:2200/3,@gate:22/3"}, // not a list of saved names
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Jump);
        EXPECT_EQ(Route(JumpHopsFor(Target(c.Jump), &Saved)), c.Route);
    }
    EXPECT_EQ(JumpHopsFor(Target("keyed"), &Saved)[0].IdentityFile, "/k/id");
    // With no saved list, "gate" is taken literally as a host with no login and the default port.
    EXPECT_EQ(Route(JumpHopsFor(Target("gate"), nullptr)), "@gate:22/3");

    // What the editor is handed reads back as the same hops.
    EXPECT_EQ(JumpListText(JumpHopsFor(Target("inner"), &Saved)), "u@gate.lan:22,u@inner.lan:22");
    // The first entry names no saved connection, so the whole setting is read as a literal list
    // and "inner" stays a plain host rather than expanding to its own route.
    const auto hops = JumpHopsFor(Target("me@[::1]:2200,inner"), &Saved);
    const std::string text = JumpListText(hops);
    EXPECT_EQ(text, "me@[::1]:2200,inner:22");
    std::vector<TJumpHop> back;
    std::string error;
    ASSERT_TRUE(ParseJumpList(text, back, error)) << error;
    EXPECT_EQ(back.size(), 2u);
    // The bracketed IPv6 form is written back with brackets and parses to the bare address.
    EXPECT_EQ(back[0].Host, "::1");
}

// "a" and "b" jump through each other, "telnet" uses another protocol, "22x" is no port, and ","
// has an empty entry; each must throw an invalid-argument error whose text contains the reason.
TEST_F(JumpRoute, UnusableJumpHostsAreRefusedWithAReason) {
    Add("a", "b");
    Add("b", "a");
    Add("telnet", "").Protocol = 1;
    struct Case {
        const char* Jump;
        const char* Reason;
    } cases[] = {
        {"a", "loop"},
        {"telnet", "Telnet"},
        {"gate:22x", "\"target\""},
        {",", "no name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Jump);
        try {
            JumpHopsFor(Target(c.Jump), &Saved);
            // Reached only when no exception was thrown.
            ADD_FAILURE() << "accepted";
        } catch (const TEngineError& e) {
            EXPECT_EQ(e.Code, ErrorInvalidArgument);
            EXPECT_NE(std::string(e.what()).find(c.Reason), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace korvane
