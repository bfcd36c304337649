// A main window on a temporary config folder, with every modal answered by the test
// through the prompt functions, and helpers to read what its terminals show.
#pragma once

#include "QtApp.h"
#include "config/SSHConnectionList.h"
#include "config/UserConfiguration.h"
#include "korvane/MainWindow.h"
#include "tests/peers/PeerProcess.h"
#include "ui/Prompts.h"
#include "view/TerminalView.h"

#include <QDialog>
#include <QMessageBox>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvane::testing {

// Hang guard only: real peers on loopback answer in well under a second.
constexpr int WaitMs = 20000;

struct TSeenMessage {
    QString Title;
    QString Text;
    TPromptKind Kind = TPromptKind::Information;
};

class TMainWindowFixture {
public:
    TMainWindowFixture();
    ~TMainWindowFixture();

    // Saved connections and settings are written before the window starts.
    std::shared_ptr<TSSHConnection> AddConnection(const std::string& name, int port, int protocol);
    TUserConfiguration Settings;
    TSSHConnectionList List;
    bool WriteConnectionsFile = true; // false: a first start, without conn.ini

    TMainForm& Start(std::vector<std::string> args);
    TMainForm* Window() { return Form.get(); }

    // Answers: a dialog handler per dialog class name; messages answered by Answer.
    std::function<int(QDialog&)> OnDialog;
    std::function<QMessageBox::StandardButton(const TMessageRequest&)> Answer;
    std::vector<TSeenMessage> Messages;
    std::vector<QString> DialogClasses;

    const testpeers::TPeerFolder& Folder() const { return Temp; }

private:
    testpeers::TPeerFolder Temp;
    std::unique_ptr<TMainForm> Form;
};

// Every written character of the screen and the scrollback, rows joined by "\n".
std::string ScreenText(const TPC& panel);
// The panel's terminal widget, for key presses and sizes (found as a child: the panel
// keeps its view to itself).
TTerminalView* TerminalWidget(TPC& panel);
// How often part occurs in text (overlapping counts).
int Occurrences(const std::string& text, const std::string& part);
bool WaitForText(const TPC& panel, const std::string& text, int count = 1);
bool WaitFor(const std::function<bool()>& condition);
// Types text into the panel's view as key presses.
void Type(TPC& panel, const QString& text);
// Answers the snippet fill-in dialog as a person would: each field as offered goes to rows
// (when given) as "label=value", the first field is set to first, then OK. Other dialogs
// are turned down.
std::function<int(QDialog&)> AnswerFillIn(std::vector<std::string>* rows, const QString& first);
// The known_hosts line that makes the sshd peer's ed25519 key known.
std::string KnownHostsLine(int port, const std::string& publicKey);

// HOME for the shells of one test: a folder of its own, the old value back at the end.
struct THome {
    THome() : Old(std::getenv("HOME") ? std::getenv("HOME") : "") {
        ::setenv("HOME", Folder.Path().c_str(), 1);
    }
    ~THome() { ::setenv("HOME", Old.c_str(), 1); }
    testpeers::TPeerFolder Folder;
    std::string Old;
};

} // namespace korvane::testing
