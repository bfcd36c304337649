// Which keys reach the host and which are the window's, and where the keyboard focus is,
// through real key events on the main window's local shell tabs.
#include "MainWindowFixture.h"
#include "korvane/FileView.h"
#include "korvane/KeyTable.h"
#include "korvane/QuickTypeBar.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::testing;

namespace {

bool FocusIn(QWidget* widget) {
    return WaitFor([&] { return QApplication::focusWidget() == widget; });
}

// A window of another program taking the activation, then the main window getting it back.
void LeaveAndComeBack(TMainForm& w) {
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return other.isActiveWindow(); }));
    w.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return w.isActiveWindow(); }));
}

// The copy and paste keys never reach the host: cat -v would show any byte they sent.
TEST(KeysAndFocus, CopyAndPasteKeysAreTheWindowsPlainInsertIsTheHosts) {
    THome home;
    TMainWindowFixture f;
    f.Settings.MainFormCloseWarning = false;
    TMainForm& w = f.Start({"--local-shell"});
    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));
    TPC& panel = *w.CurrentPanel;
    TTerminalView* view = TerminalWidget(panel);
    EXPECT_TRUE(FocusIn(view)); // no setFocus here: the keys below go where the user's go
    Type(panel, "stty -echo; echo ready; cat -v\r");
    ASSERT_TRUE(WaitForText(panel, "\nready\n")) << ScreenText(panel);

    QClipboard* clipboard = QGuiApplication::clipboard();
    struct TCopyKey {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
    };
    for (const TCopyKey& copy : {TCopyKey{Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier},
                                 TCopyKey{Qt::Key_Insert, Qt::ControlModifier}}) {
        view->SelectAll();
        clipboard->setText("before");
        QTest::keyClick(view, copy.Key, copy.Modifiers);
        EXPECT_TRUE(clipboard->text().contains("ready")) << clipboard->text().toStdString();
    }
    clipboard->setText("first paste");
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    Type(panel, "\r");
    clipboard->setText("second paste");
    QTest::keyClick(view, Qt::Key_Insert, Qt::ShiftModifier);
    Type(panel, "\r");
    QTest::keyClick(view, Qt::Key_Insert);
    QTest::keyClick(view, Qt::Key_Insert, Qt::AltModifier);
    Type(panel, "end\r");
    ASSERT_TRUE(WaitForText(panel, "end\n")) << ScreenText(panel);
    const std::string screen = ScreenText(panel);
    for (const char* line : {"\nfirst paste\n", "\nsecond paste\n", "\n^[[2~^[[2;3~end\n"})
        EXPECT_EQ(Occurrences(screen, line), 1) << line << "\n" << screen;
    // Nothing else arrived: no ^C that would have ended cat, no Ctrl/Shift+Insert sequence.
    EXPECT_EQ(Occurrences(screen, "^"), 2) << screen;

    // In the QuickType line the same key pastes there, not into the terminal.
    w.Bars.btn_close_quickbar->trigger();
    QLineEdit* line = w.pnl_quicktype->CmdEdit;
    line->setFocus();
    ASSERT_TRUE(FocusIn(line));
    QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(line->text(), "second paste");
}

TEST(KeysAndFocus, TerminalHasTheFocusAfterStartTabSwitchAndActivation) {
    THome home;
    TMainWindowFixture f;
    f.Settings.MainFormCloseWarning = false;
    TMainForm& w = f.Start({"--local-shell"});
    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));
    TTerminalView* first = TerminalWidget(*w.CurrentPanel);
    EXPECT_TRUE(FocusIn(first));
    // A space typed now is the shell's, not a press of the File View's close button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(w.FileViewVisible());

    w.Bars.NewLocalShell->trigger();
    ASSERT_EQ(w.TabCount(), 2);
    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));
    TTerminalView* second = TerminalWidget(*w.CurrentPanel);
    EXPECT_TRUE(FocusIn(second));
    w.PageControl1->setCurrentIndex(0);
    EXPECT_TRUE(FocusIn(first));
    QTest::keyClick(first, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(FocusIn(second));

    // Activation takes the focus from a button back to the terminal...
    w.SBtn_DirClose->setFocus();
    LeaveAndComeBack(w);
    EXPECT_TRUE(FocusIn(second));
    // ...but leaves it in a line the user was typing into.
    w.Bars.btn_close_quickbar->trigger();
    w.pnl_quicktype->CmdEdit->setFocus();
    LeaveAndComeBack(w);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), w.pnl_quicktype->CmdEdit);
}

// Text, special keys and input-method text take one path: held back alike while the tab
// is locked, leaving the view where it is; once sent, the view is back at the newest lines.
TEST(KeysAndFocus, EveryKeyTakesOnePath) {
    THome home;
    TMainWindowFixture f;
    f.Settings.MainFormCloseWarning = false;
    TMainForm& w = f.Start({"--local-shell"});
    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));
    TPC& panel = *w.CurrentPanel;
    TTerminalView* view = TerminalWidget(panel);
    ASSERT_TRUE(WaitFor([&] { return !panel.IsLocked() && !panel.Session().ListingDue(); }));
    Type(panel, "stty -echo; seq 60; echo ready; cat -v\r");
    ASSERT_TRUE(WaitForText(panel, "\nready\n")) << ScreenText(panel);

    const std::string up = panel.KeyBytes(VK_Up, {});
    ASSERT_FALSE(up.empty());
    struct TKeyCase {
        const char* Name;
        std::function<void()> Press;
        std::string Bytes;
    };
    const TKeyCase cases[] = {
        {"text", [&] { QTest::keyClicks(view, "ab"); }, "ab"},
        {"special key", [&] { QTest::keyClick(view, Qt::Key_Up); }, up},
        {"input method",
         [&] {
             QInputMethodEvent commit;
             commit.setCommitString(QString::fromUtf8("\xc3\xa9"));
             QCoreApplication::sendEvent(view, &commit);
         },
         "\xc3\xa9"},
    };
    for (const TKeyCase& c : cases) {
        view->SetScrollPosition(-5);
        panel.Session().SetHoldTicks(1000);
        c.Press();
        EXPECT_EQ(w.PendingKeys, c.Bytes) << c.Name;
        EXPECT_EQ(view->CurrentTopRow(), -5) << c.Name;
        w.PendingKeys.clear();
        panel.Session().SetHoldTicks(0);
        c.Press();
        EXPECT_TRUE(w.PendingKeys.empty()) << c.Name;
        EXPECT_EQ(view->CurrentTopRow(), 0) << c.Name;
    }
    // Each sent once, unchanged: cat -v shows ESC as ^[ and the bytes of U+00E9 as M-C M-).
    std::string shown = "ab" + up + "M-CM-)";
    shown.replace(shown.find('\x1b'), 1, "^[");
    Type(panel, "\r");
    EXPECT_TRUE(WaitForText(panel, "\n" + shown + "\n")) << ScreenText(panel);
}

} // namespace

namespace {

// A local shell that pushed keyboard flags, running cat -v with the line settings given to
// stty; cat -v shows each ESC as ^[.
class KeyboardFlags : public ::testing::Test {
protected:
    void StartCat(const QString& stty, int flags) {
        F.Settings.MainFormCloseWarning = false;
        TMainForm& w = F.Start({"--local-shell"});
        ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));
        Panel = w.CurrentPanel;
        View = TerminalWidget(*Panel);
        ASSERT_TRUE(WaitFor([&] { return !Panel->IsLocked() && !Panel->Session().ListingDue(); }));
        Type(*Panel,
             "stty " + stty + QString("; printf '\\033[>%1u'; echo ready; cat -v\r").arg(flags));
        ASSERT_TRUE(WaitForText(*Panel, "\nready\n")) << ScreenText(*Panel);
        ASSERT_EQ(Panel->Session().Terminal().KeyboardFlags(), flags);
    }

    THome Home;
    TMainWindowFixture F;
    TPC* Panel = nullptr;
    TTerminalView* View = nullptr;
};

// Once the host pushes keyboard flags (here: told apart, with event types), keys reach it
// as CSI sequences, releases too; Return stays a plain CR so that the line ends.
TEST_F(KeyboardFlags, KeysReachTheHostAsSequences) {
    ASSERT_NO_FATAL_FAILURE(StartCat("-echo", 3));
    QTest::keyClick(View, Qt::Key_Escape);
    QTest::keyClick(View, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(View, Qt::Key_Up);
    QTest::keyClick(View, Qt::Key_B);
    QTest::keyClick(View, Qt::Key_Return);
    EXPECT_TRUE(
        WaitForText(*Panel, "\n^[[27u^[[27;1:3u^[[97;5u^[[97;5:3u^[[A^[[1;1:3Ab^[[98;1:3u\n"))
        << ScreenText(*Panel);
}

// With all keys as escape codes and their text (flags 8 and 16) a key that types reports
// the code points of its text beside its number. Return is a report too, so cat reads
// without line mode.
TEST_F(KeyboardFlags, KeysReportTheirTextWhenAsked) {
    ASSERT_NO_FATAL_FAILURE(StartCat("-echo -icanon", 24));
    QTest::keyClick(View, Qt::Key_B);
    QTest::keyClick(View, Qt::Key_Space);
    QTest::keyClick(View, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(WaitForText(*Panel, "\nready\n^[[98;;98u^[[32;;32u^[[97;5u")) << ScreenText(*Panel);
}

} // namespace
