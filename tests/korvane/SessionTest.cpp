// The main window against real peers: start-up, login, typing, capture, reconnect,
// disconnect, tabs and the host key question.
#include "MainWindowFixture.h"
#include "dialogs/ConnectionManager.h"
#include "dialogs/KeyPasswordPrompt.h"
#include "dialogs/LoginPrompt.h"
#include "korvane/ConfirmDialog.h"
#include "korvane/InstanceSync.h"
#include "korvane/MenusAndBars.h"
#include "korvane/QuickTypeBar.h"
#include "tests/peers/OathUser.h"
#include "tests/peers/SshdPeer.h"
#include "tests/peers/TelnetdPeer.h"
#include "ui/HostKeyDialog.h"
#include "ui/Prompts.h"
#include "ui/ServerQuestions.h"
#include "view/TerminalView.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>

using namespace korvane;
using namespace korvane::testing;
using testpeers::ReadTextFile;

namespace {

constexpr int Telnet = 1, Ssh2 = 3;

// A prompt of our own, and no bracketed-paste switching, so that the captured text is
// known exactly.
const QString SetPrompt = "bind 'set enable-bracketed-paste off'; PS1='P> '\r";

void AcceptKnownKey(TMainWindowFixture& f, const testpeers::TSshdPeer& sshd) {
    testpeers::WriteTextFile(f.Folder().File("known_hosts"),
                             KnownHostsLine(sshd.Port(), sshd.HostPublicKey("ssh-ed25519")));
}

} // namespace

TEST(Session, StartArgumentHostKeyQuestionTypingAndCapture) {
    testpeers::TSshdPeer sshd;
    TMainWindowFixture f;
    f.AddConnection("first", sshd.Port(), Ssh2);
    f.AddConnection("second", sshd.Port(), Ssh2);
    QString question;
    f.OnDialog = [&](QDialog& d) {
        if (auto* hostKey = qobject_cast<THostKeyDialog*>(&d)) {
            for (auto* label : hostKey->findChildren<QLabel*>())
                question += label->text();
            hostKey->RememberButton->click();
            return hostKey->result();
        }
        return int(QDialog::Rejected);
    };
    TMainForm& w = f.Start({"-c1"});
    ASSERT_TRUE(WaitFor([&] { return w.CurrentPanel != nullptr; }));
    TPC& panel = *w.CurrentPanel;
    EXPECT_EQ(panel.Connection->Name, "second");
    ASSERT_TRUE(WaitForText(panel, "Connecting..."));
    ASSERT_TRUE(WaitForText(panel, "Connected...")) << ScreenText(panel);
    EXPECT_TRUE(question.contains("127.0.0.1") && question.contains(QString::number(sshd.Port())) &&
                question.contains("SHA256:"))
        << question.toStdString();
    EXPECT_NE(ReadTextFile(f.Folder().File("known_hosts")).find("127.0.0.1"), std::string::npos);
    EXPECT_EQ(w.windowTitle(), "Korvane - second");
    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));

    ASSERT_TRUE(WaitForText(panel, "$ ")); // the login shell's own prompt
    Type(panel, SetPrompt);
    ASSERT_TRUE(WaitForText(panel, "\nP> "));
    // An existing log is appended to, and so its dialog asks nothing about replacing it.
    const std::string log = f.Folder().File("capture.log");
    testpeers::WriteTextFile(log, "earlier\n");
    std::optional<TValueRequest> asked;
    TPrompts::SetValueHandler([&](const TValueRequest& r) {
        asked = r;
        return QVariant(QString::fromStdString(log));
    });
    w.Bars.btn_log->trigger();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->Kind, "save-file");
    EXPECT_FALSE(asked->AskReplace);
    EXPECT_TRUE(panel.Session().CaptureOn());
    Type(panel, "echo hello\r");
    ASSERT_TRUE(WaitForText(panel, "\nhello\nP> "));
    w.Bars.btn_log->trigger(); // off again
    EXPECT_EQ(ReadTextFile(log), "earlier\necho hello\r\nhello\r\nP> ") << ScreenText(panel);
    // No connection manager: the start argument opened a tab.
    EXPECT_EQ(
        std::count(f.DialogClasses.begin(), f.DialogClasses.end(), "korvane::TFormConnection"), 0);
}

TEST(Session, LoginPromptWrongPasswordAndReconnectQuestion) {
    testpeers::TSshdPeer sshd;
    TMainWindowFixture f;
    auto c = f.AddConnection("asks", sshd.Port(), Ssh2);
    c->SavePassword = false;
    AcceptKnownKey(f, sshd);
    int prompts = 0;
    f.OnDialog = [&](QDialog& d) {
        auto* login = qobject_cast<TFormGetLogin*>(&d);
        if (!login) return int(QDialog::Rejected);
        ++prompts;
        EXPECT_EQ(login->editLogin->text().toStdString(), sshd.User().Name);
        EXPECT_TRUE(login->editPassword->text().isEmpty());
        EXPECT_FALSE(login->cbSave->isChecked());
        login->editPassword->setText(prompts == 1 ? "wrong"
                                                  : QString::fromStdString(sshd.User().Password));
        return int(QDialog::Accepted);
    };
    f.Answer = [](const TMessageRequest& r) {
        return r.Title == "Disconnected" ? QMessageBox::Yes : QMessageBox::No;
    };
    TMainForm& w = f.Start({"-c0"});
    ASSERT_TRUE(WaitFor([&] { return w.CurrentPanel != nullptr; }));
    TPC& panel = *w.CurrentPanel;
    ASSERT_TRUE(WaitForText(panel, "Disconnected... [Cause: ")) << ScreenText(panel);
    ASSERT_FALSE(f.Messages.empty());
    EXPECT_EQ(f.Messages[0].Title, "Disconnected");
    EXPECT_TRUE(f.Messages[0].Text.endsWith("\r\nWould you like to reconnect?"));
    // Yes: the next tick reconnects and asks for the login again.
    ASSERT_TRUE(WaitForText(panel, "Connected...")) << ScreenText(panel);
    EXPECT_EQ(prompts, 2);
    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));
}

// A key passphrase typed at the prompt goes to the key as UTF-8, as ssh-keygen took it.
TEST(Session, KeyPasswordPromptPassesAUnicodePassphrase) {
    testpeers::TSshdPeer sshd;
    TMainWindowFixture f;
    const QString passphrase = QString::fromUtf8("cl\xC3\xA9-\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87");
    const QString key = QString::fromStdString(f.Folder().File("id"));
    ASSERT_EQ(QProcess::execute("ssh-keygen", {"-q", "-t", "ed25519", "-N", passphrase, "-f", key}),
              0);
    sshd.AuthorizeKey(ReadTextFile(key.toStdString() + ".pub"));
    auto c = f.AddConnection("keyed", sshd.Port(), Ssh2);
    c->AuthType = 1;
    c->PrivateKeyFile = key.toStdString();
    c->PrivateKeyProtected = "yes";
    AcceptKnownKey(f, sshd);
    f.OnDialog = [&](QDialog& d) {
        auto* prompt = qobject_cast<TFormPrivateKeyPassword*>(&d);
        if (!prompt) return int(QDialog::Rejected);
        prompt->editPassword->setText(passphrase);
        return int(QDialog::Accepted);
    };
    TMainForm& w = f.Start({"-c0"});
    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); })) << sshd.LogText();
    EXPECT_NE(sshd.LogText().find("Accepted publickey"), std::string::npos);
}

// A key login to a server that wants more after the key (AuthenticationMethods
// publickey,...): the tab asks for what the server still wants and logs in. Returns
// what was asked: "password" or the server's prompt.
QStringList KeyLoginThen(const std::string& method, bool oathCode) {
    TMainWindowFixture f;
    const QString key = QString::fromStdString(f.Folder().File("id"));
    EXPECT_EQ(QProcess::execute("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", key}), 0);
    testpeers::TOathUser oath(testpeers::TTestUser::Load().Name);
    testpeers::TSshdPeer sshd({"ed25519"}, oathCode,
                              "AuthenticationMethods publickey," + method + "\n",
                              oathCode ? oath.PamLine() : "");
    sshd.AuthorizeKey(ReadTextFile(key.toStdString() + ".pub"));
    auto c = f.AddConnection("key and more", sshd.Port(), Ssh2);
    c->AuthType = 1;
    c->PrivateKeyFile = key.toStdString();
    AcceptKnownKey(f, sshd);
    QStringList asked;
    f.OnDialog = [&](QDialog& d) {
        if (auto* login = qobject_cast<TFormGetLogin*>(&d)) {
            asked << "password";
            EXPECT_FALSE(login->editLogin->isEnabled());
            EXPECT_FALSE(login->cbSave->isEnabled()); // a key login keeps no password
            login->editPassword->setText(QString::fromStdString(sshd.User().Password));
            return int(QDialog::Accepted);
        }
        auto* questions = qobject_cast<TFormServerQuestions*>(&d);
        if (!questions || questions->editAnswers.size() != 1) return int(QDialog::Rejected);
        asked << questions->lbPrompts[0]->text();
        questions->editAnswers[0]->setText(QString::fromStdString(oath.Code()));
        return int(QDialog::Accepted);
    };
    TMainForm& w = f.Start({"-c0"});
    EXPECT_TRUE(WaitFor([&] { return w.IsConnected(); })) << sshd.LogText();
    EXPECT_NE(sshd.LogText().find("Partial publickey"), std::string::npos) << sshd.LogText();
    return asked;
}

TEST(Session, KeyLoginThenThePasswordTheServerWants) {
    EXPECT_EQ(KeyLoginThen("password", false), QStringList{"password"});
}

TEST(Session, KeyLoginThenTheServersCodeQuestion) {
    const QStringList asked = KeyLoginThen("keyboard-interactive", true);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith("One-time password (OATH) for")) << asked[0].toStdString();
}

TEST(Session, LoginPromptCancelledLeavesAnEmptyIdleTab) {
    TMainWindowFixture f;
    auto c = f.AddConnection("cancelled", testpeers::FreePort(), Ssh2);
    c->Password.clear();
    TMainForm& w = f.Start({"-c0"});
    ASSERT_TRUE(WaitFor([&] { return w.CurrentPanel != nullptr; }));
    EXPECT_EQ(ScreenText(*w.CurrentPanel).find_first_not_of('\n'), std::string::npos);
    EXPECT_FALSE(w.CurrentPanel->Timer.isActive());
    EXPECT_EQ(f.DialogClasses, std::vector<QString>{"korvane::TFormGetLogin"});
}

TEST(Session, ReconnectWithAutoReconnectThenOwnDisconnectAsksNothing) {
    testpeers::TSshdPeer sshd;
    TMainWindowFixture f;
    f.Settings.Is_AutoReConnect = true;
    f.Settings.DisconnectWarning = false;
    f.AddConnection("again", sshd.Port(), Ssh2);
    AcceptKnownKey(f, sshd);
    TMainForm& w = f.Start({"-c0"});
    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));
    TPC& panel = *w.CurrentPanel;

    w.Bars.Reconnect1->trigger();
    ASSERT_TRUE(WaitForText(panel, "Connected...", 2)) << ScreenText(panel);
    EXPECT_TRUE(f.Messages.empty());
    EXPECT_EQ(panel.Session().ReconnectsLeft(), 0);

    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));
    w.Bars.Disconnect1->trigger();
    ASSERT_TRUE(WaitForText(panel, "Disconnected... ", 2));
    ASSERT_TRUE(WaitFor([&] { return panel.State == 0; }));
    QTest::qWait(2 * TPC::TickIntervalMs); // a reconnect would start at the next tick
    EXPECT_TRUE(f.Messages.empty());
    EXPECT_EQ(panel.State, 0);
    EXPECT_FALSE(panel.Session().UserDisconnected());

    // Disconnect without a connection: the sound and "You are not connected.".
    w.Bars.Disconnect1->trigger();
    ASSERT_EQ(f.Messages.size(), 1u);
    EXPECT_EQ(f.Messages[0].Text, "You are not connected.");
}

TEST(Session, TwoTabsCtrlTabAndClosingABackgroundTab) {
    testpeers::TSshdPeer sshd;
    testpeers::TTelnetdPeer telnetd("/bin/sh");
    TMainWindowFixture f;
    f.AddConnection("ssh tab", sshd.Port(), Ssh2);
    f.AddConnection("telnet tab", telnetd.Port(), Telnet);
    AcceptKnownKey(f, sshd);
    QString confirmation;
    f.OnDialog = [&](QDialog& d) {
        auto* box = qobject_cast<QMessageBox*>(&d);
        if (!box) return int(QDialog::Rejected);
        confirmation = box->text();
        return int(QMessageBox::Yes);
    };
    TMainForm& w = f.Start({"-c0"});
    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));
    TPC* ssh = w.CurrentPanel;
    w.OpenInNewTab(1);
    TPC* telnet = w.CurrentPanel;
    ASSERT_NE(ssh, telnet);
    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));
    Type(*telnet, "echo tel$((40+2))\r");
    ASSERT_TRUE(WaitForText(*telnet, "tel42"));

    // Ctrl+Tab goes round; Ctrl+Shift+Tab back.
    QTest::keyClick(TerminalWidget(*telnet), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(w.CurrentPanel, ssh);
    EXPECT_EQ(w.windowTitle(), "Korvane - ssh tab");
    QTest::keyClick(TerminalWidget(*ssh), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(w.CurrentPanel, telnet);
    QTest::keyClick(TerminalWidget(*telnet), Qt::Key_Backtab,
                    Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.CurrentPanel, ssh);
    QTest::keyClick(TerminalWidget(*ssh), Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(w.CurrentPanel, telnet);

    // Keys held back in one tab go to whatever tab is current when they are released.
    QTest::keyClick(TerminalWidget(*telnet), Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(w.CurrentPanel, ssh);
    ssh->Session().SetHoldTicks(1000);
    Type(*ssh, "echo moved\r");
    EXPECT_EQ(w.PendingKeys, "echo moved\r");
    QTest::keyClick(TerminalWidget(*ssh), Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(w.CurrentPanel, telnet);
    ASSERT_TRUE(WaitForText(*telnet, "\nmoved\n")) << ScreenText(*telnet);
    EXPECT_TRUE(w.PendingKeys.empty());
    ssh->Session().SetHoldTicks(0);

    QImage shot = w.grab().toImage();
    shot.save("korvane-two-tabs.png"); // in the test's build folder, for a look by eye

    // The tab menu of the background tab closes that tab; the question names the active one.
    const QRect first = w.PageControl1->tabBar()->tabRect(0);
    w.ShowTabPopup(first.center());
    w.Bars.TabPopup->hide();
    w.Bars.close1->trigger();
    EXPECT_EQ(confirmation, "Disconnect from \"telnet tab\"?");
    ASSERT_EQ(w.TabCount(), 1);
    EXPECT_EQ(w.CurrentPanel, telnet);
    EXPECT_EQ(w.Connections.Item(0), nullptr);

    // Indexes are never used again.
    w.OpenInNewTab(0);
    EXPECT_EQ(w.CurrentPanel->Index, 2);
    EXPECT_EQ(w.Connections.Items.size(), 3u);

    // Closing the window while connected asks; "Don't ask me again" is stored either way.
    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));
    bool yes = false;
    f.OnDialog = [&](QDialog& d) {
        auto* box = qobject_cast<QMessageBox*>(&d);
        if (!box) return int(QDialog::Rejected);
        confirmation = box->text();
        box->findChild<QCheckBox*>("DontAskAgain")->setChecked(yes);
        return int(yes ? QMessageBox::Yes : QMessageBox::No);
    };
    EXPECT_FALSE(w.close());
    EXPECT_EQ(confirmation, "Are you sure you want to close all connections?");
    yes = true;
    EXPECT_TRUE(w.close());
    TUserConfiguration saved;
    saved.LoadFromFile(f.Folder().File("settings.ini"));
    EXPECT_FALSE(saved.MainFormCloseWarning);
}

TEST(Session, AltFunctionKeysGoToTheWindowNotTheHost) {
    testpeers::TTelnetdPeer telnetd("/bin/sh");
    TMainWindowFixture f;
    f.Settings.MainFormCloseWarning = false;
    f.AddConnection("alt", telnetd.Port(), Telnet);
    TMainForm& w = f.Start({"-c0"});
    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));
    TPC& panel = *w.CurrentPanel;
    ASSERT_TRUE(WaitForText(panel, "# "));
    QWidget* view = TerminalWidget(panel);
    // cat -v shows every byte that reaches the host.
    Type(panel, "cat -v\r");
    for (int key = Qt::Key_F1; key <= Qt::Key_F12; ++key)
        if (key != Qt::Key_F4) QTest::keyClick(view, Qt::Key(key), Qt::AltModifier);
    Type(panel, "x\r");
    QTest::keyClick(view, Qt::Key_F2); // without Alt it is the host's
    Type(panel, "y\r");
    ASSERT_TRUE(WaitForText(panel, "y\n", 2)) << ScreenText(panel);
    const std::string screen = ScreenText(panel);
    // Echo and output interleave; each line is there twice, and nothing else was sent.
    EXPECT_EQ(Occurrences(screen, "\nx\n"), 2) << screen;
    EXPECT_EQ(Occurrences(screen, "\n^[[Qy\n"), 2) << screen;
    EXPECT_EQ(Occurrences(screen, "^["), 2) << screen;

    // Alt+F4 is the window's "Exit".
    ASSERT_TRUE(w.isVisible());
    QTest::keyClick(view, Qt::Key_F4, Qt::AltModifier);
    EXPECT_TRUE(WaitFor([&] { return !w.isVisible(); }));
}

// In the xterm type keys carry their modifiers, text goes out as UTF-8, a paste is bracketed
// and cannot close its bracket early, and the mouse and focus are reported when asked.
TEST(Session, XtermInputReachesTheHostEncoded) {
    testpeers::TTelnetdPeer telnetd("/bin/sh");
    TMainWindowFixture f;
    f.Settings.MainFormCloseWarning = false;
    f.AddConnection("xterm", telnetd.Port(), Telnet)->TerminalType = 1;
    TMainForm& w = f.Start({"-c0"});
    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));
    TPC& panel = *w.CurrentPanel;
    ASSERT_TRUE(WaitForText(panel, "# "));
    TTerminalView* view = TerminalWidget(panel);
    view->setFocus(); // Paste acts on the focused view; a focus report needs it first
    // The host asks for the modes (the keypad last), then cat -v shows every byte it gets.
    Type(panel,
         "stty -echo; printf '\\033[?2004h\\033[?1000h\\033[?1006h\\033[?1004h\\033='; cat -v\r");
    ASSERT_TRUE(WaitFor([&] { return panel.Session().Terminal().KeypadApp(); }));
    QTest::keyClick(view, Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_F5, Qt::ShiftModifier);
    QTest::keyClicks(view, "b", Qt::AltModifier);
    QTest::keyClick(view, Qt::Key_5, Qt::KeypadModifier); // the application keypad
    // As an input method or a remapped key gives it: a key with text only.
    QKeyEvent accented(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("é"));
    QCoreApplication::sendEvent(view, &accented);
    Type(panel, "\r");
    QGuiApplication::clipboard()->setText("a\x1b[201~b\r\nc");
    w.Bars.btn_paste->trigger();
    Type(panel, "\r");
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(5, 5));
    Type(panel, "\r");
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(view, &out);
    Type(panel, "end\r");
    ASSERT_TRUE(WaitForText(panel, "end\n")) << ScreenText(panel);
    const std::string screen = ScreenText(panel);
    for (const char* line : {"\n^[[1;5A^[[15;2~^[b^[OuM-CM-)\n", "\n^[[200~ab\nc^[[201~\n",
                             "\n^[[<0;1;1M^[[<0;1;1m\n", "\n^[[Oend\n"})
        EXPECT_EQ(Occurrences(screen, line), 1) << line << "\n" << screen;
}

// The host's title is the tab's tooltip and the status bar's text; the caption stays the
// connection's unless the user asked for the host's.
TEST(Session, HostTitleInTooltipStatusBarAndOnRequestCaption) {
    testpeers::TTelnetdPeer telnetd("/bin/sh");
    TMainWindowFixture f;
    f.Settings.MainFormCloseWarning = false;
    f.AddConnection("titled", telnetd.Port(), Telnet)->TerminalType = 1;
    TMainForm& w = f.Start({"-c0"});
    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));
    TPC& panel = *w.CurrentPanel;
    ASSERT_TRUE(WaitForText(panel, "# "));
    Type(panel, "printf '\\033]0;host: ~ \\303\\251\\007'\r");
    const QString title = QStringLiteral("host: ~ é");
    ASSERT_TRUE(WaitFor([&] { return w.PageControl1->tabToolTip(0) == title; }));
    EXPECT_EQ(w.Bars.StatusPanel1->text(), title);
    EXPECT_EQ(w.windowTitle(), "Korvane - titled");

    w.Configuration->ShowHostTitle = true;
    w.ApplyBarSettings(); // as after the settings dialog
    EXPECT_EQ(w.windowTitle(), "Korvane - " + title);
    Type(panel, "printf '\\033]2;second\\007'\r");
    ASSERT_TRUE(WaitFor([&] { return w.windowTitle() == "Korvane - second"; }));
    EXPECT_EQ(w.PageControl1->tabText(0), "titled");
    w.Configuration->ShowHostTitle = false;
    w.ApplyBarSettings();
    EXPECT_EQ(w.windowTitle(), "Korvane - titled");
}

// The host may write the clipboard only when the user allowed it.
TEST(Session, HostWritesTheClipboardOnlyWhenAllowed) {
    testpeers::TTelnetdPeer telnetd("/bin/sh");
    TMainWindowFixture f;
    f.Settings.MainFormCloseWarning = false;
    f.AddConnection("clip", telnetd.Port(), Telnet)->TerminalType = 1;
    TMainForm& w = f.Start({"-c0"});
    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));
    TPC& panel = *w.CurrentPanel;
    ASSERT_TRUE(WaitForText(panel, "# "));
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText("mine");
    // "denied" then "w\u00e9" (UTF-8), each followed by a marker line to wait for.
    Type(panel, "printf '\\033]52;c;ZGVuaWVk\\007'; echo one\r");
    ASSERT_TRUE(WaitForText(panel, "\none\n"));
    EXPECT_EQ(clipboard->text(), "mine");
    w.Configuration->AllowClipboardWrite = true;
    Type(panel, "printf '\\033]52;c;d8Op\\007'; echo two\r");
    ASSERT_TRUE(WaitForText(panel, "\ntwo\n"));
    EXPECT_EQ(clipboard->text(), QStringLiteral("wé"));
}

TEST(Session, ChangedHostKeyIsAnErrorNamingBothKeys) {
    testpeers::TSshdPeer sshd;
    TMainWindowFixture f;
    f.AddConnection("changed", sshd.Port(), Ssh2);
    const std::string oldKey = sshd.HostPublicKey("ssh-ed25519");
    AcceptKnownKey(f, sshd);
    sshd.ChangeHostKeys();
    // The stored key's fingerprint as OpenSSH prints it.
    testpeers::WriteTextFile(f.Folder().File("old.pub"), oldKey + "\n");
    QProcess keygen;
    keygen.start("ssh-keygen", {"-l", "-f", QString::fromStdString(f.Folder().File("old.pub"))});
    ASSERT_TRUE(keygen.waitForFinished(WaitMs));
    const QString oldPrint = QString::fromLatin1(keygen.readAllStandardOutput()).section(' ', 1, 1);
    ASSERT_TRUE(oldPrint.startsWith("SHA256:"));

    TMainForm& w = f.Start({"-c0"});
    ASSERT_TRUE(WaitFor([&] { return !f.Messages.empty(); }));
    EXPECT_EQ(f.Messages[0].Title, "Host key changed");
    EXPECT_TRUE(f.Messages[0].Text.contains(oldPrint)) << f.Messages[0].Text.toStdString();
    EXPECT_EQ(f.Messages[0].Text.count("SHA256:"), 2);
    QTest::qWait(2 * TPC::TickIntervalMs);
    EXPECT_EQ(f.Messages.size(), 1u); // no reconnect question
    EXPECT_EQ(w.CurrentPanel->State, 0);
}

TEST(Session, QuickTypeAndTypedCdHoldKeysAndWantAListing) {
    testpeers::TTelnetdPeer telnetd("/bin/sh");
    TMainWindowFixture f;
    f.Settings.Show_QuickBar = true;
    f.AddConnection("quick", telnetd.Port(), Telnet);
    TMainForm& w = f.Start({});
    w.pnl_quicktype->CmdEdit->setText("echo early");
    w.pnl_quicktype->SendButton->click(); // no tab yet
    ASSERT_FALSE(f.Messages.empty());
    EXPECT_EQ(f.Messages.back().Text, "You are not connected.");

    w.OpenInNewTab(0);
    TPC& panel = *w.CurrentPanel;
    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));
    ASSERT_TRUE(WaitForText(panel, "# "));
    struct Case {
        const char* Command;
        bool Listing;
    } cases[] = {{"echo q$((1+1))", false},
                 {"echo q\u00e9", false}, // UTF-8 on the wire
                 {"cd /tmp", true},
                 {"echo cd x", false}};
    for (const auto& c : cases) {
        panel.Session().SetListingWanted(false);
        panel.Session().SetHoldTicks(0);
        w.pnl_quicktype->CmdEdit->setText(c.Command);
        w.pnl_quicktype->SendButton->click();
        EXPECT_TRUE(w.pnl_quicktype->CmdEdit->text().isEmpty()) << c.Command;
        EXPECT_EQ(panel.Session().ListingWanted(), c.Listing) << c.Command;
        EXPECT_EQ(panel.HoldTicks(), c.Listing ? TPC::HoldTicksAfterCd : 0) << c.Command;
    }
    EXPECT_TRUE(WaitForText(panel, "\nq2\n"));
    // The echo and the output, each with one cell of U+00E9.
    EXPECT_TRUE(WaitForText(panel, "q\xe9\n", 2)) << ScreenText(panel);
    // While held, the box keeps its text.
    panel.Session().SetHoldTicks(5);
    w.pnl_quicktype->CmdEdit->setText("echo kept");
    w.pnl_quicktype->SendButton->click();
    EXPECT_EQ(w.pnl_quicktype->CmdEdit->text(), "echo kept");
    panel.Session().SetHoldTicks(0);

    // A typed "cd " at the prompt: keys typed right after wait, then arrive in one piece.
    // Let a File View listing started by the QuickType "cd " finish first.
    panel.Session().SetListingWanted(false);
    QTest::qWait(2 * TPC::TickIntervalMs);
    ASSERT_TRUE(WaitFor([&] { return !panel.IsBusy() && !panel.Session().ListingDue(); }));
    ASSERT_TRUE(WaitFor([&] { return panel.Session().Terminal().AtPrompt(); }));
    Type(panel, "cd /etc");
    ASSERT_TRUE(WaitForText(panel, "# cd /etc")); // the line is read from the screen
    Type(panel, "\r");
    EXPECT_TRUE(panel.Session().ListingWanted());
    EXPECT_EQ(panel.HoldTicks(), TPC::HoldTicksAfterCd);
    Type(panel, "pwd\r");
    EXPECT_EQ(w.PendingKeys, "pwd\r");
    ASSERT_TRUE(WaitForText(panel, "\n/etc\n")) << ScreenText(panel);
    EXPECT_TRUE(w.PendingKeys.empty());
}

TEST(Session, ConnectInNewTabInTheIdleTabOrInASecondInstance) {
    testpeers::TTelnetdPeer telnetd("/bin/sh");
    TMainWindowFixture f;
    f.Settings.DisconnectWarning = false;
    f.AddConnection("one", telnetd.Port(), Telnet);
    f.AddConnection("two", telnetd.Port(), Telnet);
    int choose = -1;
    bool inTabs = true;
    f.OnDialog = [&](QDialog& d) {
        auto* manager = qobject_cast<TFormConnection*>(&d);
        if (!manager) return int(QDialog::Rejected);
        manager->SelectedIndex = choose;
        manager->chkOpenInTabs->setChecked(inTabs);
        return int(QDialog::Accepted);
    };
    TMainForm& w = f.Start({"-c0"});
    w.ProgramPath = KORVANE_PROGRAM;
    // Ends every other instance on the test's folder, also when an assertion failed.
    struct TEndOthers {
        TMainForm& W;
        ~TEndOthers() {
            for (const QString& name : W.Sync->OtherInstances()) {
                const QStringList parts = name.split('-'); // "...-PID-N"
                const pid_t pid = parts.at(parts.size() - 2).toInt();
                if (pid > 0) ::kill(pid, SIGTERM);
            }
            WaitFor([&] { return W.Sync->OtherInstances().isEmpty(); });
        }
    } endOthers{w};
    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));

    choose = 1; // ticked, current tab connected: a new tab
    w.Bars.Connect1->trigger();
    ASSERT_EQ(w.TabCount(), 2);
    TPC& second = *w.CurrentPanel;
    EXPECT_EQ(second.Connection->Name, "two");
    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));

    w.Bars.Disconnect1->trigger(); // no question: the warning is off
    ASSERT_TRUE(WaitFor([&] { return second.State == 0; }));
    choose = 0;
    inTabs = false; // idle current tab: connects in it, whatever the box says
    w.Bars.Connect1->trigger();
    EXPECT_EQ(w.TabCount(), 2);
    EXPECT_EQ(w.CurrentPanel, &second);
    EXPECT_EQ(second.Connection->Name, "one");
    EXPECT_NE(second.Connection, w.ConnectionList.Item(0)); // a copy of the saved record
    EXPECT_EQ(w.PageControl1->tabText(1), "two");           // the tab keeps its caption
    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));

    // Not ticked and connected: a second Korvane with "-c1" on the same folder.
    choose = 1;
    w.Bars.Connect1->trigger();
    EXPECT_EQ(w.TabCount(), 2);
    ASSERT_TRUE(WaitFor([&] { return !w.Sync->OtherInstances().isEmpty(); }));
}
