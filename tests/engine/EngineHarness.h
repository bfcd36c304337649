// A terminal engine driven the way a connection panel drives it, with a
// pumped queue instead of a UI thread; HOME points at a fresh folder so the
// machine's own ~/.ssh/known_hosts never takes part.
#pragma once

#include "engine/TerminalEngine.h"
#include "tests/peers/PeerProcess.h"

#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace korvane::testing {

// Generous: a loaded CI machine; the ctest TIMEOUT is the hang guard.
constexpr int WaitMs = 30000;

struct TEngineHarness {
    testpeers::TPeerFolder Home;
    TQueueDispatcher Queue;
    TTerminalEngine Engine{Queue.Dispatcher()};
    std::string Text; // everything received so far
    std::vector<int> States;
    int Connected = 0, Disconnected = 0;
    std::vector<THostKeyQuestion> Questions;
    THostKeyAnswer Answer = THostKeyAnswer::AcceptAndRemember;
    std::vector<TSecretQuestion> Secrets;    // passphrases, passwords, server questions asked
    std::optional<std::string> SecretAnswer; // a passphrase or a password; nullopt: cancel
    // The server's questions, answered in turn; when they run out: cancel.
    std::deque<TSecretAnswers> InteractiveAnswers;
    bool AutoReceive = true; // take data as a panel does

    TEngineHarness() {
        ::setenv("HOME", Home.Path().c_str(), 1);
        Engine.SetKnownHostsFile(KnownHosts());
        Engine.SetSink({
            [this] { ++Connected; }, [this] { ++Disconnected; },
            [this](size_t) {
                if (AutoReceive) Text += Engine.ReceiveAll();
            },
            [this](int state) { States.push_back(state); },
            [this](const THostKeyQuestion& q) {
                Questions.push_back(q);
                return Answer;
            },
            [this](const TSecretQuestion& q) -> std::optional<TSecretAnswers> {
                Secrets.push_back(q);
                if (q.Kind != TSecretQuestion::Interactive) {
                    if (!SecretAnswer) return std::nullopt;
                    return TSecretAnswers{*SecretAnswer};
                }
                if (InteractiveAnswers.empty()) return std::nullopt;
                TSecretAnswers answers = std::move(InteractiveAnswers.front());
                InteractiveAnswers.pop_front();
                return answers;
            },
            nullptr, // OnBytes: bytes wait until taken, as AutoReceive says
        });
    }
    std::string KnownHosts() const { return Home.File("known_hosts"); }

    void UsePassword(const std::string& login, const std::string& password) {
        Engine.SetLogin(login);
        Engine.SetPassword(password);
        Engine.SetMethod(1);
    }
    bool Pump(const std::function<bool()>& until) { return Queue.PumpUntil(until, WaitMs); }
    bool WaitConnected() {
        return Pump([&] { return Connected > 0 || Disconnected > 0; }) && Connected > 0;
    }
    bool WaitDisconnected() {
        return Pump([&] { return Disconnected > 0; });
    }
    bool WaitText(const std::string& needle) {
        return Pump([&] { return Text.find(needle) != std::string::npos; });
    }

    // Sets a prompt that its own echo cannot match and waits for it.
    static constexpr const char* Prompt = "KVPROMPT> ";
    bool SetPrompt() {
        Engine.Send("export PS1='KV''PROMPT> '\r");
        return Pump([&] { return Text.find(Prompt) != std::string::npos; });
    }
    TCommandResult Run(const std::string& command, const std::string& expect, int seconds = 4) {
        TCommandResult result;
        bool done = false;
        Engine.RunCommand(command, expect, seconds, [&](const TCommandResult& r) {
            result = r;
            done = true;
        });
        Pump([&] { return done; });
        return result;
    }
};

} // namespace korvane::testing
