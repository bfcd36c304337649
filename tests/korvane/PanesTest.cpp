// Panes and broadcast input on the real main window with real sessions: local shells and
// the test sshd. Keys go where the user's go, to the focused widget.
#include "MainWindowFixture.h"
#include "config/PaneKeys.h"
#include "dialogs/ConnectionManager.h"
#include "dialogs/SettingsDialog.h"
#include "korvane/BroadcastDialog.h"
#include "korvane/PaneArea.h"
#include "korvane/QuickTypeBar.h"
#include "tests/peers/SshdPeer.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>
#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::testing;

namespace {

constexpr auto CtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

void KeyToFocus(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key, mods);
}

void TypeToFocus(const QString& text) {
    for (QChar c : text) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        if (c == '\r')
            QTest::keyClick(focus, Qt::Key_Return);
        else
            QTest::keyClicks(focus, QString(c));
    }
}

bool AtPrompt(const TPC& panel) {
    const std::string text = ScreenText(panel);
    return panel.State == 3 &&
           (text.find("$ ") != std::string::npos || text.find("# ") != std::string::npos);
}

TPaneArea& CurrentArea(TMainForm& w) {
    TPaneArea* area = w.AreaOf(w.PageControl1->currentWidget());
    EXPECT_NE(area, nullptr);
    return *area;
}

// The current pane has the keyboard, as after the user's own focus change.
bool FocusIsOn(TMainForm& w, TPC* panel) {
    return WaitFor([&] {
        return w.CurrentPanel == panel && QApplication::focusWidget() == TerminalWidget(*panel);
    });
}

// Splits the focused pane by its key and waits for the new shell's prompt.
TPC* SplitByKeys(TMainForm& w, Qt::Key key, Qt::KeyboardModifiers mods) {
    TPC* before = w.CurrentPanel;
    QTest::keyClick(QApplication::focusWidget(), key, mods);
    TPC* added = w.CurrentPanel;
    EXPECT_NE(added, before);
    if (added == before) return nullptr;
    EXPECT_TRUE(WaitFor([&] { return AtPrompt(*added); })) << ScreenText(*added);
    EXPECT_TRUE(FocusIsOn(w, added));
    return added;
}

// The terminal size the shell of the focused pane sees, as "rows x columns"; each call
// asks again with a fresh marker.
std::string SizeSeenByHost(TPC& panel) {
    static int call = 0;
    const std::string marker = "sz" + std::to_string(++call) + "-";
    TypeToFocus(QString::fromStdString("echo " + marker + "$(stty size | tr ' ' x)-end\r"));
    std::string size;
    EXPECT_TRUE(WaitFor([&] {
        const std::string text = ScreenText(panel);
        // The echoed command line holds the marker too, followed by "$(".
        for (std::size_t at = text.find(marker); at != std::string::npos;
             at = text.find(marker, at + 1)) {
            const std::size_t from = at + marker.size(), end = text.find("-end", from);
            if (end != std::string::npos && text[from] != '$') {
                size = text.substr(from, end - from);
                return true;
            }
        }
        return false;
    })) << ScreenText(panel);
    return size;
}

int ColumnsOf(const std::string& size) {
    const std::size_t x = size.find('x');
    return x == std::string::npos ? -1 : std::atoi(size.c_str() + x + 1);
}

int RowsOf(const std::string& size) {
    return std::atoi(size.c_str());
}

// A Ctrl+letter as the keyboard gives it, with its control character (QTest gives the
// letter).
void ControlKey(Qt::Key letter, Qt::KeyboardModifiers mods = Qt::ControlModifier) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    const QString text(QChar(letter - Qt::Key_A + 1));
    QKeyEvent press(QEvent::KeyPress, letter, mods, text);
    QApplication::sendEvent(focus, &press);
    QKeyEvent release(QEvent::KeyRelease, letter, mods, text);
    QApplication::sendEvent(focus, &release);
}

void CtrlD() {
    ControlKey(Qt::Key_D);
}

TPC* SplitByKey(TMainForm& w, Qt::Key key) {
    return SplitByKeys(w, key, CtrlShift);
}

// What cat wrote, without the marks a paste gets where the shell last asked for them
// (each pane's paste follows its own terminal's mode).
std::string FileText(const std::string& path) {
    std::string text = testpeers::ReadTextFile(path);
    for (const std::string mark : {"\x1b[200~", "\x1b[201~"})
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
            text.erase(at, mark.size());
    return text;
}

// No questions on closing, and no File View: its listing command would be typed into
// the shells.
void QuietWindow(TMainWindowFixture& f) {
    f.Settings.MainFormCloseWarning = false;
    f.Settings.DisconnectWarning = false;
    f.Settings.Show_DirTab = false;
}

} // namespace

TEST(Panes, SplitFocusResizeZoomAndCloseByKeys) {
    THome home;
    TMainWindowFixture f;
    QuietWindow(f);
    TMainForm& w = f.Start({"--local-shell"});
    ASSERT_TRUE(WaitFor([&] { return w.CurrentPanel && AtPrompt(*w.CurrentPanel); }));
    TPC* left = w.CurrentPanel;
    TPaneArea& area = CurrentArea(w);
    // One pane: no mark, the panel fills the tab as before panes existed.
    EXPECT_FALSE(area.FrameOf(left)->Focused());
    EXPECT_EQ(area.FrameOf(left)->contentsMargins(), QMargins());

    const std::string whole = SizeSeenByHost(*left);
    ASSERT_GT(ColumnsOf(whole), 20) << whole;

    TPC* topRight = SplitByKey(w, Qt::Key_D);
    ASSERT_TRUE(topRight);
    TPC* bottomRight = SplitByKey(w, Qt::Key_E);
    ASSERT_TRUE(bottomRight);
    // Every shell is told its pane's size: half the width, and half the height below.
    const std::string low = SizeSeenByHost(*bottomRight);
    EXPECT_LE(ColumnsOf(low), ColumnsOf(whole) / 2) << whole << " " << low;
    EXPECT_LE(RowsOf(low), RowsOf(whole) / 2 + 1) << whole << " " << low;
    EXPECT_EQ(w.TabCount(), 1);
    EXPECT_EQ(area.Panels(), (std::vector<TPC*>{left, topRight, bottomRight}));
    // Each pane is a session of its own.
    EXPECT_NE(topRight->Connection, left->Connection);
    EXPECT_TRUE(area.FrameOf(bottomRight)->Focused());
    EXPECT_FALSE(area.FrameOf(left)->Focused());

    // Focus moves by keys; what is typed goes to the focused pane only.
    KeyToFocus(Qt::Key_Left, CtrlShift);
    ASSERT_TRUE(FocusIsOn(w, left));
    EXPECT_LE(ColumnsOf(SizeSeenByHost(*left)), ColumnsOf(whole) / 2);
    EXPECT_TRUE(area.FrameOf(left)->Focused());
    EXPECT_FALSE(area.FrameOf(bottomRight)->Focused());
    TypeToFocus("echo left-$((40+2))\r");
    ASSERT_TRUE(WaitForText(*left, "\nleft-42")) << ScreenText(*left);
    EXPECT_EQ(Occurrences(ScreenText(*topRight) + ScreenText(*bottomRight), "left-42"), 0);
    // From the full-height left pane, right goes to the pane level with its middle line's
    // upper half first.
    KeyToFocus(Qt::Key_Right, CtrlShift);
    ASSERT_TRUE(FocusIsOn(w, topRight));
    KeyToFocus(Qt::Key_Down, CtrlShift);
    ASSERT_TRUE(FocusIsOn(w, bottomRight));

    // A click into a pane focuses it, and the window's commands follow.
    QTest::mouseClick(TerminalWidget(*left), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(FocusIsOn(w, left));
    EXPECT_EQ(w.PanelOfSheet(w.PageControl1->currentWidget()), left);
    QTest::mouseClick(TerminalWidget(*bottomRight), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(FocusIsOn(w, bottomRight));

    // Keys move the divider on that side; the terminal follows.
    const int lowHeight = TerminalWidget(*bottomRight)->height();
    KeyToFocus(Qt::Key_Up, CtrlShift | Qt::AltModifier);
    ASSERT_TRUE(WaitFor([&] { return TerminalWidget(*bottomRight)->height() > lowHeight; }));
    EXPECT_TRUE(FocusIsOn(w, bottomRight));
    EXPECT_GT(RowsOf(SizeSeenByHost(*bottomRight)), RowsOf(low));

    // Dragging the main divider with the mouse.
    auto* splitter = area.findChild<QSplitter*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(splitter, nullptr);
    QWidget* handle = splitter->handle(1);
    const int leftWidth = TerminalWidget(*left)->width();
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip - QPoint(30, 0));
    QTest::mouseMove(handle, grip - QPoint(60, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(60, 0));
    ASSERT_TRUE(WaitFor([&] { return TerminalWidget(*left)->width() < leftWidth - 30; }));
    EXPECT_LT(area.Layout().RectOf(left->Index)->W, 0.45); // kept through a rebuild

    // Zoom shows the focused pane alone, then all again.
    KeyToFocus(Qt::Key_Z, CtrlShift);
    ASSERT_TRUE(WaitFor([&] { return !TerminalWidget(*left)->isVisible(); }));
    EXPECT_FALSE(TerminalWidget(*topRight)->isVisible());
    EXPECT_TRUE(TerminalWidget(*bottomRight)->isVisible());
    EXPECT_TRUE(w.Bars.ZoomPane->isChecked());
    EXPECT_TRUE(FocusIsOn(w, bottomRight));
    KeyToFocus(Qt::Key_Z, CtrlShift);
    ASSERT_TRUE(WaitFor([&] { return TerminalWidget(*left)->isVisible(); }));
    EXPECT_TRUE(TerminalWidget(*topRight)->isVisible());
    EXPECT_FALSE(w.Bars.ZoomPane->isChecked());
    EXPECT_LT(area.Layout().RectOf(left->Index)->W, 0.45);

    // Closing a pane hands its place and the focus to its neighbour; the last one
    // closes the tab.
    KeyToFocus(Qt::Key_W, CtrlShift);
    ASSERT_TRUE(WaitFor([&] { return area.Panels().size() == 2; }));
    ASSERT_TRUE(FocusIsOn(w, topRight));
    EXPECT_EQ(area.Panels(), (std::vector<TPC*>{left, topRight}));
    KeyToFocus(Qt::Key_W, CtrlShift);
    ASSERT_TRUE(WaitFor([&] { return area.Panels().size() == 1; }));
    ASSERT_TRUE(FocusIsOn(w, left));
    EXPECT_EQ(area.FrameOf(left)->contentsMargins(), QMargins());
    KeyToFocus(Qt::Key_W, CtrlShift);
    ASSERT_TRUE(WaitFor([&] { return w.TabCount() == 0; }));
    EXPECT_EQ(w.CurrentPanel, nullptr);
}

// Keys changed in the settings file and in the settings dialog take over from the usual
// ones, which then reach the host; a key the file names wrongly leaves the usual one.
TEST(Panes, KeysChangedInTheSettings) {
    THome home;
    TMainWindowFixture f;
    QuietWindow(f);
    f.Settings.PaneKeys = "SplitRight=Ctrl+Alt+S;ZoomPane=Nonsense+Key;ClosePane=";
    TMainForm& w = f.Start({"--local-shell"});
    ASSERT_TRUE(WaitFor([&] { return w.CurrentPanel && AtPrompt(*w.CurrentPanel); }));
    TPC* first = w.CurrentPanel;
    EXPECT_EQ(w.Bars.SplitRight->shortcut(), QKeySequence("Ctrl+Alt+S"));
    EXPECT_EQ(w.Bars.ZoomPane->shortcut(), QKeySequence("Ctrl+Shift+Z"));
    EXPECT_TRUE(w.Bars.ClosePane->shortcut().isEmpty());
    EXPECT_EQ(w.Bars.SplitDown->shortcut(), QKeySequence("Ctrl+Shift+E"));

    // The old key is the host's again: it arrives as Ctrl+D.
    TypeToFocus("echo ready-$((2+2)); cat\r");
    ASSERT_TRUE(WaitForText(*first, "\nready-4")); // cat runs: the key is its
    ControlKey(Qt::Key_D, CtrlShift);
    // cat took it as the end of its input: the shell runs the next line.
    TypeToFocus("echo after-$((3+3))\r");
    ASSERT_TRUE(WaitForText(*first, "\nafter-6")) << ScreenText(*first);
    EXPECT_EQ(CurrentArea(w).Panels().size(), 1u);
    ASSERT_TRUE(FocusIsOn(w, first));
    TPC* second = SplitByKeys(w, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(second);
    EXPECT_EQ(CurrentArea(w).Panels().size(), 2u);

    // The settings dialog's Keys page: Split Down gets another key.
    f.OnDialog = [&](QDialog& d) {
        auto* form = qobject_cast<TFormSettings*>(&d);
        if (!form) return int(QDialog::Rejected);
        auto* edit = form->findChild<QKeySequenceEdit*>("SplitDown");
        EXPECT_EQ(edit->keySequence(), QKeySequence("Ctrl+Shift+E"));
        EXPECT_EQ(form->findChild<QKeySequenceEdit*>("ZoomPane")->keySequence(),
                  QKeySequence("Ctrl+Shift+Z"));
        edit->setKeySequence(QKeySequence("Ctrl+Alt+J"));
        form->Button2->click();
        return form->result();
    };
    w.Bars.btn_show_settings->trigger();
    EXPECT_EQ(w.Bars.SplitDown->shortcut(), QKeySequence("Ctrl+Alt+J"));
    EXPECT_EQ(PaneKeyOf(w.Configuration->PaneKeys, "SplitDown"), "Ctrl+Alt+J");
    EXPECT_EQ(PaneKeyOf(w.Configuration->PaneKeys, "SplitRight"), "Ctrl+Alt+S");
    // The unreadable key was shown, and saved, as the usual one.
    EXPECT_EQ(PaneKeyOf(w.Configuration->PaneKeys, "ZoomPane"), "Ctrl+Shift+Z");
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_TRUE(FocusIsOn(w, second));
    ASSERT_TRUE(SplitByKeys(w, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier));
    EXPECT_EQ(CurrentArea(w).Panels().size(), 3u);
}

// The tab menu splits the tab it was opened on; a pane whose shell ended keeps its place
// and can be reconnected there.
TEST(Panes, TabMenuSplitsItsTabAndAnEndedPaneStays) {
    THome home;
    TMainWindowFixture f;
    QuietWindow(f);
    int reconnectQuestions = 0;
    f.Answer = [&](const TMessageRequest&) {
        ++reconnectQuestions;
        return QMessageBox::Yes;
    };
    TMainForm& w = f.Start({"--local-shell"});
    ASSERT_TRUE(WaitFor([&] { return w.CurrentPanel && AtPrompt(*w.CurrentPanel); }));
    TPC* first = w.CurrentPanel;
    w.Bars.NewLocalShell->trigger();
    ASSERT_TRUE(WaitFor([&] { return w.TabCount() == 2 && AtPrompt(*w.CurrentPanel); }));

    w.ShowTabPopup(w.PageControl1->tabBar()->tabRect(0).center());
    w.Bars.SplitDown2->trigger();
    // The menu closes and the window is active again, as after a click in a real menu.
    w.Bars.TabPopup->hide();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_EQ(w.PageControl1->currentIndex(), 0);
    TPaneArea& area = CurrentArea(w);
    ASSERT_EQ(area.Panels().size(), 2u);
    TPC* lower = area.Panels()[1];
    EXPECT_EQ(w.CurrentPanel, lower);
    ASSERT_TRUE(WaitFor([&] { return AtPrompt(*lower); }));
    EXPECT_GT(TerminalWidget(*lower)->mapTo(&area, QPoint()).y(),
              TerminalWidget(*first)->mapTo(&area, QPoint()).y() + 20); // below it

    ASSERT_TRUE(FocusIsOn(w, lower));
    TypeToFocus("exit\r");
    ASSERT_TRUE(WaitFor([&] { return reconnectQuestions == 1; }));
    ASSERT_TRUE(WaitFor([&] { return lower->State == 3 && AtPrompt(*lower); }));
    EXPECT_EQ(area.Panels(), (std::vector<TPC*>{first, lower}));
    EXPECT_EQ(w.TabCount(), 2);
    ASSERT_TRUE(FocusIsOn(w, lower));
    TypeToFocus("echo again-$((3+4))\r");
    ASSERT_TRUE(WaitForText(*lower, "\nagain-7")) << ScreenText(*lower);
}

// Keys, a special key, a paste and QuickType reach every member as the same bytes, in
// order; a member that left and a pane outside the set receive none of it.
TEST(Broadcast, EveryMemberGetsTheSameBytesAndOthersNone) {
    THome home;
    TMainWindowFixture f;
    QuietWindow(f);
    TMainForm& w = f.Start({"--local-shell"});
    ASSERT_TRUE(WaitFor([&] { return w.CurrentPanel && AtPrompt(*w.CurrentPanel); }));
    TPC* a = w.CurrentPanel;
    TPC* b = SplitByKey(w, Qt::Key_D);
    TPC* c = SplitByKey(w, Qt::Key_E);
    ASSERT_TRUE(b && c);
    w.Bars.NewLocalShell->trigger();
    ASSERT_TRUE(WaitFor([&] { return w.TabCount() == 2 && AtPrompt(*w.CurrentPanel); }));
    TPC* elsewhere = w.CurrentPanel;

    // Each pane records what reaches it.
    const std::vector<TPC*> panes = {a, b, c, elsewhere};
    std::vector<std::string> files;
    for (std::size_t i = 0; i < panes.size(); ++i) {
        files.push_back(home.Folder.File("got-" + std::to_string(i)));
        w.FocusPane(panes[i]);
        ASSERT_TRUE(FocusIsOn(w, panes[i]));
        TypeToFocus(QString::fromStdString("stty -echo; cat > " + files[i] + "\r"));
    }
    for (std::size_t i = 0; i < panes.size(); ++i)
        ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(files[i]); })) << i;

    w.FocusPane(a);
    ASSERT_TRUE(FocusIsOn(w, a));
    KeyToFocus(Qt::Key_B, CtrlShift);
    ASSERT_TRUE(w.Broadcast.On());
    TPaneArea& area = *w.AreaOf(w.SheetOfPanel(a));
    for (TPC* member : {a, b, c}) {
        EXPECT_TRUE(area.FrameOf(member)->Broadcast());
        EXPECT_TRUE(area.FrameOf(member)->BroadcastLabel->isVisible());
    }
    EXPECT_FALSE(w.AreaOf(w.SheetOfPanel(elsewhere))->FrameOf(elsewhere)->Broadcast());
    EXPECT_TRUE(w.Bars.BroadcastPanel->isVisible());
    EXPECT_EQ(w.Bars.BroadcastPanel->text(), "Broadcast to 3 panes");
    EXPECT_TRUE(w.Bars.Broadcast->isChecked());

    TypeToFocus("abc");
    KeyToFocus(Qt::Key_Left);
    TypeToFocus("d\r");
    QGuiApplication::clipboard()->setText("pasted\nlines");
    KeyToFocus(Qt::Key_V, CtrlShift);
    TypeToFocus("\r");
    w.pnl_quicktype->CmdEdit->setText("quick");
    w.pnl_quicktype->SendButton->click();

    // One click takes b out; the others go on receiving.
    area.FrameOf(b)->LeaveButton->click();
    EXPECT_FALSE(area.FrameOf(b)->Broadcast());
    EXPECT_FALSE(area.FrameOf(b)->BroadcastLabel->isVisible());
    EXPECT_TRUE(area.FrameOf(c)->Broadcast());
    EXPECT_EQ(w.Bars.BroadcastPanel->text(), "Broadcast to 2 panes");
    w.FocusPane(a);
    ASSERT_TRUE(FocusIsOn(w, a));
    TypeToFocus("after\r");
    CtrlD(); // ends the members' cat

    for (int member : {0, 2})
        ASSERT_TRUE(WaitFor([&] {
            return FileText(files[member]).find("after") != std::string::npos;
        })) << FileText(files[member]);
    const std::string got = FileText(files[0]);
    EXPECT_EQ(FileText(files[2]), got);
    // The left arrow went as the terminal's sequence, in its place among the keys.
    EXPECT_TRUE(got == "abc\x1b[Dd\npasted\nlines\nquick\nafter\n" ||
                got == "abc\x1bODd\npasted\nlines\nquick\nafter\n")
        << got;
    // b got everything up to its leaving, nothing after (its cat may still be writing it);
    // the other tab got nothing.
    const std::string beforeLeaving = got.substr(0, got.find("after"));
    EXPECT_TRUE(WaitFor([&] { return FileText(files[1]) == beforeLeaving; })) << FileText(files[1]);
    EXPECT_EQ(FileText(files[3]), "");

    // Typing into a pane outside the set stays there.
    w.FocusPane(b);
    ASSERT_TRUE(FocusIsOn(w, b));
    CtrlD();
    TypeToFocus("echo alone-$((1+1))\r");
    // Echo is off in that shell: only the output shows.
    ASSERT_TRUE(WaitForText(*b, "alone-2")) << ScreenText(*b);
    EXPECT_EQ(Occurrences(ScreenText(*a) + ScreenText(*c), "alone-2"), 0);

    // The toggle ends it: marks and status go.
    KeyToFocus(Qt::Key_B, CtrlShift);
    EXPECT_FALSE(w.Broadcast.On());
    EXPECT_FALSE(area.FrameOf(a)->Broadcast());
    EXPECT_FALSE(w.Bars.BroadcastPanel->isVisible());
}

// The checklist chooses panes of several tabs; "All" checks every one.
TEST(Broadcast, ChecklistAcrossTabsReachesSshAndLocalSessions) {
    THome home;
    testpeers::TSshdPeer sshd;
    TMainWindowFixture f;
    QuietWindow(f);
    f.AddConnection("remote", sshd.Port(), 3);
    testpeers::WriteTextFile(f.Folder().File("known_hosts"),
                             KnownHostsLine(sshd.Port(), sshd.HostPublicKey("ssh-ed25519")));
    TMainForm& w = f.Start({"-c0"});
    ASSERT_TRUE(WaitFor([&] { return w.CurrentPanel && AtPrompt(*w.CurrentPanel); }))
        << sshd.LogText();
    TPC* remote = w.CurrentPanel;
    w.Bars.NewLocalShell->trigger();
    ASSERT_TRUE(WaitFor([&] { return w.TabCount() == 2 && AtPrompt(*w.CurrentPanel); }));
    TPC* local = w.CurrentPanel;
    TPC* localSplit = SplitByKey(w, Qt::Key_D);
    ASSERT_TRUE(localSplit);

    int rows = 0;
    f.OnDialog = [&](QDialog& d) {
        auto* list = qobject_cast<TBroadcastDialog*>(&d);
        if (!list) return int(QDialog::Rejected);
        rows = list->List->count();
        // Checked at first: the current tab's panes.
        EXPECT_FALSE(list->All->isChecked());
        list->All->click();
        EXPECT_EQ(list->Chosen().size(), 3u);
        // Then only the remote pane and the focused local one.
        for (int i = 0; i < list->List->count(); ++i) {
            const int index = list->List->item(i)->data(Qt::UserRole).toInt();
            if (index == localSplit->Index) list->List->item(i)->setCheckState(Qt::Unchecked);
        }
        EXPECT_FALSE(list->All->isChecked());
        list->BTN_ok->click();
        return list->result();
    };
    w.Bars.BroadcastTo->trigger();
    EXPECT_EQ(rows, 3);
    ASSERT_TRUE(w.Broadcast.On());
    EXPECT_EQ(w.Broadcast.Members(), (std::vector<int>{remote->Index, local->Index}));

    ASSERT_TRUE(FocusIsOn(w, localSplit));
    w.FocusPane(local);
    ASSERT_TRUE(FocusIsOn(w, local));
    TypeToFocus("echo both-$((6*7))\r");
    ASSERT_TRUE(WaitForText(*local, "\nboth-42")) << ScreenText(*local);
    ASSERT_TRUE(WaitForText(*remote, "\nboth-42")) << ScreenText(*remote);
    EXPECT_EQ(Occurrences(ScreenText(*localSplit), "both-42"), 0);
    // The remote pane in the hidden tab is marked too.
    EXPECT_TRUE(w.AreaOf(w.SheetOfPanel(remote))->FrameOf(remote)->Broadcast());

    // Closing a member's tab leaves one member: the broadcast ends.
    w.CloseTab(w.SheetOfPanel(remote));
    EXPECT_FALSE(w.Broadcast.On());
    EXPECT_FALSE(w.Bars.BroadcastPanel->isVisible());
}

// Several saved connections chosen in the connection manager open together: tiled as
// panes of one tab, or as tabs; broadcast is off, and its toggle then takes just them.
TEST(Broadcast, SeveralOpenedTogetherAreReadyToBroadcast) {
    THome home;
    TMainWindowFixture f;
    QuietWindow(f);
    for (int i = 0; i < 5; ++i)
        f.AddConnection("shell-" + std::to_string(i), 0, 3)->Protocol = LocalShellProtocol;
    // A shell of its own first, so that nothing else opens at the start.
    TMainForm& w = f.Start({"--local-shell"});
    ASSERT_TRUE(WaitFor([&] { return w.CurrentPanel && AtPrompt(*w.CurrentPanel); }));
    ASSERT_EQ(w.TabCount(), 1);

    auto choose = [&](std::vector<int> rows, bool asPanes) {
        f.OnDialog = [rows, asPanes](QDialog& d) {
            auto* manager = qobject_cast<TFormConnection*>(&d);
            if (!manager) return int(QDialog::Rejected);
            manager->ConnTreeView->clearSelection(); // the last one used comes chosen
            for (int row : rows)
                manager->ConnTreeView->topLevelItem(row)->setSelected(true);
            // Editing is for one entry at a time.
            EXPECT_FALSE(manager->btnConnectionProperties->isEnabled());
            EXPECT_FALSE(manager->btnDeleteConnection->isEnabled());
            manager->chkOpenAsPanes->setChecked(asPanes);
            manager->btnConnect->click();
            return manager->result();
        };
        w.Bars.Connect1->trigger();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    };
    choose({0, 1, 2, 3, 4}, true);
    ASSERT_EQ(w.TabCount(), 2);
    TPaneArea& area = CurrentArea(w);
    const std::vector<TPC*> tiled = area.Panels();
    ASSERT_EQ(tiled.size(), 5u);
    // Three columns of even width, the first two of two even rows.
    std::vector<std::string> names;
    for (TPC* p : tiled) {
        ASSERT_TRUE(WaitFor([&] { return AtPrompt(*p); })) << p->Connection->Name;
        names.push_back(p->Connection->Name);
        const auto r = area.Layout().RectOf(p->Index);
        EXPECT_NEAR(r->W, 1.0 / 3, 1e-9) << p->Connection->Name;
        EXPECT_NEAR(r->H, p->Connection->Name == "shell-2" ? 1.0 : 0.5, 1e-9);
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"shell-0", "shell-3", "shell-1", "shell-4", "shell-2"}));
    EXPECT_FALSE(w.Broadcast.On());
    EXPECT_EQ(w.CurrentPanel, tiled.front());
    w.FocusPane(tiled.front());
    ASSERT_TRUE(FocusIsOn(w, tiled.front()));
    KeyToFocus(Qt::Key_B, CtrlShift);
    EXPECT_EQ(w.Broadcast.Members().size(), 5u);
    KeyToFocus(Qt::Key_B, CtrlShift);

    // As tabs: each its own, and the toggle in one of them takes the two.
    choose({1, 4}, false);
    ASSERT_EQ(w.TabCount(), 4);
    TPC* a = w.PanelOfSheet(w.PageControl1->widget(2));
    TPC* b = w.PanelOfSheet(w.PageControl1->widget(3));
    ASSERT_EQ(w.CurrentPanel, b);
    ASSERT_TRUE(WaitFor([&] { return AtPrompt(*a) && AtPrompt(*b); }));
    EXPECT_FALSE(w.Broadcast.On());
    w.FocusPane(b);
    ASSERT_TRUE(FocusIsOn(w, b));
    KeyToFocus(Qt::Key_B, CtrlShift);
    EXPECT_EQ(w.Broadcast.Members(), (std::vector<int>{a->Index, b->Index}));
    TypeToFocus("echo together-$((20+3))\r");
    ASSERT_TRUE(WaitForText(*a, "\ntogether-23")) << ScreenText(*a);
    ASSERT_TRUE(WaitForText(*b, "\ntogether-23"));
    for (TPC* p : tiled)
        EXPECT_EQ(Occurrences(ScreenText(*p), "together-23"), 0);
}

// A local shell tab split in two, broadcasting from its first pane, which has the focus.
TMainForm& StartTwoPanesBroadcasting(TMainWindowFixture& f) {
    QuietWindow(f);
    TMainForm& w = f.Start({"--local-shell"});
    EXPECT_TRUE(WaitFor([&] { return w.CurrentPanel && AtPrompt(*w.CurrentPanel); }));
    TPC* a = w.CurrentPanel;
    if (a && SplitByKey(w, Qt::Key_D)) {
        w.FocusPane(a);
        EXPECT_TRUE(FocusIsOn(w, a));
        KeyToFocus(Qt::Key_B, CtrlShift);
    }
    return w;
}

// A member busy with a hidden command holds what is broadcast and gets it in order once
// free, as its own typing would.
TEST(Broadcast, ABusyMemberGetsTheInputOnceFreeInOrder) {
    THome home;
    TMainWindowFixture f;
    TMainForm& w = StartTwoPanesBroadcasting(f);
    TPC* a = w.CurrentPanel;
    TPC* b = w.AreaOf(w.SheetOfPanel(a))->Panels().back();
    ASSERT_NE(a, b);
    ASSERT_TRUE(w.Broadcast.On());

    bool hiddenDone = false;
    std::string hiddenOutput;
    ASSERT_TRUE(b->RunHidden("sleep 3; echo hidden-done\r", [&](const TCommandResult& r) {
        hiddenDone = true;
        hiddenOutput = r.Output;
    }));
    ASSERT_TRUE(b->IsLocked());
    TypeToFocus("echo one-$((1+1))\r");
    KeyToFocus(Qt::Key_Up); // the shell's history: the line again
    TypeToFocus("\recho two-$((2+2))\r");
    ASSERT_TRUE(b->IsLocked()) << "typed after the hidden command ended: nothing was held";
    ASSERT_TRUE(WaitForText(*a, "two-4")) << ScreenText(*a);

    ASSERT_TRUE(WaitFor([&] { return hiddenDone; }));
    EXPECT_NE(hiddenOutput.find("hidden-done"), std::string::npos) << hiddenOutput;
    EXPECT_EQ(hiddenOutput.find("one-"), std::string::npos) << hiddenOutput;
    ASSERT_TRUE(WaitForText(*b, "two-4")) << ScreenText(*b);
    const std::string seen = ScreenText(*b);
    const std::size_t one = seen.find("\none-2"), again = seen.find("\none-2", one + 1),
                      two = seen.find("\ntwo-4");
    EXPECT_TRUE(one < again && again < two && two != std::string::npos) << seen;
}

TEST(Broadcast, AMiddleButtonPasteReachesEveryMember) {
    THome home;
    TMainWindowFixture f;
    TMainForm& w = StartTwoPanesBroadcasting(f);
    TPC* a = w.CurrentPanel;
    TPC* b = w.AreaOf(w.SheetOfPanel(a))->Panels().back();
    ASSERT_NE(a, b);
    ASSERT_TRUE(w.Broadcast.On());

    QGuiApplication::clipboard()->setText("echo mid-$((3+4))");
    QTest::mouseClick(TerminalWidget(*a), Qt::MiddleButton);
    TypeToFocus("\r");
    EXPECT_TRUE(WaitForText(*a, "\nmid-7")) << ScreenText(*a);
    EXPECT_TRUE(WaitForText(*b, "\nmid-7")) << ScreenText(*b);
}
