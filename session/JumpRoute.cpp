/*
 * Builds the chain of jump hops that leads to a saved connection. A jump host that names another
 * saved connection is followed recursively, its own jumps first, and becomes a hop made from its
 * saved settings; any other jump text is parsed as a list of hops. visiting holds the names on the
 * current chain to catch loops, and each refusal is thrown as a TEngineError with
 * ErrorInvalidArgument.
 */
#include "session/JumpRoute.h"

#include "config/SSHConnectionList.h"
#include "engine/EngineErrors.h"

namespace korvane {
namespace {

constexpr int TelnetProtocol = 1;
constexpr int PasswordAuth = 0;
constexpr int PasswordMethod = 1;
constexpr int AgentMethod = 3;

[[noreturn]] void Refuse(const std::string& text) {
    throw TEngineError(ErrorInvalidArgument, text);
}

// A linear search by exact name in which the first match wins; a null list finds nothing.
const TSSHConnection* FindSaved(const TSSHConnectionList* saved, const std::string& name) {
    for (int i = 0; saved && i < saved->Count(); ++i)
        if (saved->Item(i)->Name == name) return saved->Item(i).get();
    return nullptr;
}

// A saved connection as a hop: its password when saved, otherwise its key file,
// the agent and the default keys, with a prompt for what is missing.
TJumpHop HopOf(const TSSHConnection& c) {
    TJumpHop hop;
    hop.Host = c.URL;
    hop.Port = c.Port;
    hop.Login = c.Login;
    const bool passwordSaved = c.SavePassword && !c.Password.empty();
    if (c.AuthType == PasswordAuth && passwordSaved) {
        hop.Method = PasswordMethod;
        hop.Password = c.Password;
        return hop;
    }
    hop.Method = AgentMethod;
    if (passwordSaved) hop.Password = c.Password;
    if (c.AuthType != PasswordAuth) {
        hop.IdentityFile = c.PrivateKeyFile;
        hop.IdentityPassphrase = c.KeyPassword;
    }
    return hop;
}

void AddHops(const TSSHConnection& record, const TSSHConnectionList* saved,
             std::vector<std::string>& visiting, std::vector<TJumpHop>& hops) {
    const std::string& jump = record.JumpHost;
    if (jump.empty()) return;
    if (const TSSHConnection* via = FindSaved(saved, jump)) {
        // visiting starts with the connection being resolved, so a hop that points back to it, or
        // to any hop already on the chain, is refused.
        for (const std::string& name : visiting)
            if (name == via->Name) Refuse("The jump hosts of \"" + name + "\" go round in a loop.");
        if (via->Protocol == TelnetProtocol)
            Refuse("The jump host \"" + via->Name + "\" is a Telnet connection; it must be SSH.");
        visiting.push_back(via->Name);
        // Recursing before the push puts the farther hops first: for A via B via C, the list is C,
        // B.
        AddHops(*via, saved, visiting, hops);
        hops.push_back(HopOf(*via));
    } else {
        std::vector<TJumpHop> listed;
        std::string error;
        if (!ParseJumpList(jump, listed, error))
            Refuse("Jump host \"" + jump + "\" of \"" + record.Name + "\": " + error + ".");
        hops.insert(hops.end(), listed.begin(), listed.end());
    }
    if (hops.size() > MaxJumpHops) Refuse("The connection has too many jump hosts.");
}

} // namespace

std::string JumpListText(const std::vector<TJumpHop>& hops) {
    std::string text;
    for (const TJumpHop& h : hops) {
        if (!text.empty()) text += ",";
        if (!h.Login.empty()) text += h.Login + "@";
        // A host holding a colon, such as an IPv6 address, goes in brackets so that its port stays
        // separate: root@[::1]:22.
        text += h.Host.find(':') == std::string::npos ? h.Host : "[" + h.Host + "]";
        text += ":" + std::to_string(h.Port);
    }
    return text;
}

std::vector<TJumpHop> JumpHopsFor(const TSSHConnection& record, const TSSHConnectionList* saved) {
    std::vector<TJumpHop> hops;
    std::vector<std::string> visiting{record.Name};
    AddHops(record, saved, visiting, hops);
    return hops;
}

} // namespace korvane
