// The tabs as people use them, on local shell tabs of the real main window: a name of
// their own, duplicates, moving, closing others or those to the right, and a font zoom
// that stays in its tab. Keys are sent where the user's go, to the focused widget.
#include "MainWindowFixture.h"
#include "korvane/NameDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::testing;

namespace {

// Answers the name dialog with name; other dialogs as other says (turned down without).
std::function<int(QDialog&)> AnswerName(const QString& name,
                                        std::function<int(QDialog&)> other = {}) {
    return [name, other](QDialog& d) {
        auto* form = qobject_cast<TFormName*>(&d);
        if (!form) return other ? other(d) : int(QDialog::Rejected);
        form->Edit_name->setText(name);
        form->BTN_ok->click();
        return form->result();
    };
}

TPC* PanelAt(TMainForm& w, int tab) {
    return w.PanelOfSheet(w.PageControl1->widget(tab));
}

// Local shells in n tabs, each connected and quiet at its prompt.
void OpenShells(TMainForm& w, int n) {
    while (w.TabCount() < n) {
        w.Bars.NewLocalShell->trigger();
        ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));
    }
    for (int i = 0; i < n; ++i) {
        const TPC& panel = *PanelAt(w, i);
        ASSERT_TRUE(WaitFor([&] {
            const std::string text = ScreenText(panel);
            return text.find("$ ") != std::string::npos || text.find("# ") != std::string::npos;
        })) << ScreenText(panel);
    }
}

// The tab menu as a right click on tab opens it, then one of its entries.
void FromTabMenu(TMainForm& w, int tab, QAction* entry) {
    w.ShowTabPopup(w.PageControl1->tabBar()->tabRect(tab).center());
    ASSERT_TRUE(entry->isEnabled()) << entry->text().toStdString();
    entry->trigger();
    // The menu closes and the window is active again, as after a click in a real menu.
    w.Bars.TabPopup->hide();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

void TypeToFocus(const QString& text) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClicks(focus, text);
    QTest::keyClick(focus, Qt::Key_Return);
}

TEST(Tabs, ARenamedTabKeepsItsNameOverTheHostTitle) {
    THome home;
    TMainWindowFixture f;
    f.Settings.MainFormCloseWarning = false;
    f.Settings.ShowHostTitle = true; // the host's title would take the caption
    TMainForm& w = f.Start({"--local-shell"});
    OpenShells(w, 1);
    TPC& panel = *w.CurrentPanel;
    QTabBar* bar = w.PageControl1->tabBar();

    f.OnDialog = AnswerName("build box");
    QTest::mouseDClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    EXPECT_EQ(w.PageControl1->tabText(0), "build box");
    EXPECT_EQ(w.windowTitle(), "Korvane - build box");
    EXPECT_EQ(w.PageControl1->tabToolTip(0), "Local shell"); // the connection is still named

    Type(panel, "printf '\\033]0;host-says\\007'; echo titled\r");
    ASSERT_TRUE(WaitFor([&] { return w.PageControl1->tabToolTip(0) == "host-says"; }));
    EXPECT_EQ(w.PageControl1->tabText(0), "build box");
    EXPECT_EQ(w.windowTitle(), "Korvane - build box");

    // An empty name gives the tab back to the connection, and the caption to the host.
    f.OnDialog = AnswerName("");
    FromTabMenu(w, 0, w.Bars.Rename1);
    EXPECT_EQ(w.PageControl1->tabText(0), "Local shell");
    EXPECT_EQ(w.windowTitle(), "Korvane - host-says");
    // Cancelled: the name stays.
    f.OnDialog = {};
    FromTabMenu(w, 0, w.Bars.Rename1);
    EXPECT_EQ(w.PageControl1->tabText(0), "Local shell");
}

// Each tab's keys reach the session it shows, after the tabs were moved about.
TEST(Tabs, MovedTabsSendTheKeysToTheSessionTheyShow) {
    THome home;
    TMainWindowFixture f;
    f.Settings.MainFormCloseWarning = false;
    TMainForm& w = f.Start({"--local-shell"});
    OpenShells(w, 3);
    std::vector<TPC*> panels = {PanelAt(w, 0), PanelAt(w, 1), PanelAt(w, 2)};
    for (int i = 0; i < 3; ++i)
        w.SetTabName(w.PageControl1->widget(i), QString("shell-%1").arg(i));

    // Drag the first tab past the others with the mouse, then move one by the tab bar.
    QTabBar* bar = w.PageControl1->tabBar();
    const QPoint from = bar->tabRect(0).center();
    QTest::mousePress(bar, Qt::LeftButton, {}, from);
    for (int x = from.x(); x <= bar->tabRect(2).right() - 2; x += 8)
        QTest::mouseMove(bar, QPoint(x, from.y()));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->tabRect(2).right() - 2, from.y()));
    ASSERT_TRUE(WaitFor([&] { return w.PageControl1->tabText(2) == "shell-0"; }))
        << w.PageControl1->tabText(0).toStdString() << w.PageControl1->tabText(1).toStdString();
    bar->moveTab(1, 0); // shell-2, shell-1, shell-0
    ASSERT_EQ(w.PageControl1->tabText(0), "shell-2");

    for (int tab : {0, 2, 1}) {
        w.PageControl1->setCurrentIndex(tab);
        const int shown = w.PageControl1->tabText(tab).back().digitValue();
        ASSERT_EQ(w.CurrentPanel, panels[shown]) << tab;
        ASSERT_TRUE(WaitFor([&] { return TerminalWidget(*panels[shown])->hasFocus(); }));
        TypeToFocus(QString("echo typed-in-$((%1+100))").arg(shown));
    }
    for (int i = 0; i < 3; ++i) {
        const std::string mine = "typed-in-" + std::to_string(i + 100);
        ASSERT_TRUE(WaitForText(*panels[i], "\n" + mine + "\n")) << ScreenText(*panels[i]);
        for (int other = 0; other < 3; ++other) {
            if (other == i) continue;
            EXPECT_EQ(Occurrences(ScreenText(*panels[other]), mine), 0) << i << other;
        }
    }

    // A duplicate opens the same connection again, beside its tab.
    FromTabMenu(w, 1, w.Bars.Duplicate1);
    ASSERT_EQ(w.TabCount(), 4);
    EXPECT_EQ(w.PageControl1->currentIndex(), 2);
    TPC* copy = w.CurrentPanel;
    EXPECT_NE(copy->Connection, panels[1]->Connection); // unsaved: a copy of the record
    EXPECT_EQ(copy->Connection->Protocol, LocalShellProtocol);
    ASSERT_TRUE(WaitFor(
        [&] { return copy->State == 3 && QApplication::focusWidget() == TerminalWidget(*copy); }));
    TypeToFocus("echo in-the-copy");
    ASSERT_TRUE(WaitForText(*copy, "\nin-the-copy\n")) << ScreenText(*copy);
}

TEST(Tabs, CloseOthersAndToTheRightAskOnceForAll) {
    THome home;
    TMainWindowFixture f;
    f.Settings.MainFormCloseWarning = false;
    TMainForm& w = f.Start({"--local-shell"});
    OpenShells(w, 4);
    for (int i = 0; i < 4; ++i)
        w.SetTabName(w.PageControl1->widget(i), QString("t%1").arg(i));
    const auto names = [&] {
        std::string all;
        for (int i = 0; i < w.TabCount(); ++i)
            all += w.PageControl1->tabText(i).toStdString() + " ";
        return all;
    };
    int asked = 0;
    int answer = QMessageBox::No;
    f.OnDialog = [&](QDialog&) {
        ++asked;
        return answer;
    };
    FromTabMenu(w, 1, w.Bars.CloseRight1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(names(), "t0 t1 t2 t3 "); // No keeps them
    answer = QMessageBox::Yes;
    FromTabMenu(w, 1, w.Bars.CloseRight1);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(names(), "t0 t1 ");
    w.PageControl1->setCurrentIndex(0);
    FromTabMenu(w, 1, w.Bars.CloseOthers1); // from a tab that is not the current one
    EXPECT_EQ(names(), "t1 ");
    EXPECT_EQ(w.CurrentPanel, PanelAt(w, 0));
    EXPECT_EQ(w.windowTitle(), "Korvane - t1");
    w.ShowTabPopup(w.PageControl1->tabBar()->tabRect(0).center());
    EXPECT_FALSE(w.Bars.CloseOthers1->isEnabled());
    EXPECT_FALSE(w.Bars.CloseRight1->isEnabled());
    w.Bars.TabPopup->hide();
}

// The zoom keys change the font of the tab they were pressed in, and cat -v shows that
// none of them reached the host.
TEST(Tabs, ZoomKeysChangeTheFontOfTheirTabOnly) {
    THome home;
    TMainWindowFixture f;
    f.Settings.MainFormCloseWarning = false;
    TMainForm& w = f.Start({"--local-shell"});
    OpenShells(w, 2);
    TPC& first = *PanelAt(w, 0);
    TPC& second = *PanelAt(w, 1);
    ASSERT_EQ(w.CurrentPanel, &second);
    TTerminalView* view = TerminalWidget(second);
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == view; }));
    Type(second, "stty -echo; echo ready; cat -v\r");
    ASSERT_TRUE(WaitForText(second, "\nready\n")) << ScreenText(second);
    const int columns = second.Session().Terminal().Screen().Columns;

    const auto sizeAfter = [&](Qt::Key key, Qt::KeyboardModifiers mods) {
        QTest::keyClick(QApplication::focusWidget(), key, mods);
        return TerminalWidget(second)->TermFontSize;
    };
    EXPECT_EQ(sizeAfter(Qt::Key_Equal, Qt::ControlModifier), 12);
    EXPECT_EQ(sizeAfter(Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier), 13);
    EXPECT_EQ(sizeAfter(Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier), 14);
    EXPECT_EQ(sizeAfter(Qt::Key_Minus, Qt::ControlModifier), 13);
    EXPECT_EQ(TerminalWidget(first)->TermFontSize, 11);
    EXPECT_LT(second.Session().Terminal().Screen().Columns, columns); // larger cells
    // Settings applied to every tab keep each tab's own zoom.
    w.ApplySettingsToAll();
    EXPECT_EQ(TerminalWidget(second)->TermFontSize, 13);
    EXPECT_EQ(TerminalWidget(first)->TermFontSize, 11);
    EXPECT_EQ(sizeAfter(Qt::Key_0, Qt::ControlModifier), 11);
    EXPECT_EQ(second.Session().Terminal().Screen().Columns, columns);

    Type(second, "end\r");
    ASSERT_TRUE(WaitForText(second, "end\n")) << ScreenText(second);
    // After cat's start only its output: rows the resizes added may stand between.
    std::string shown = ScreenText(second);
    shown = shown.substr(shown.find("cat -v\n") + 7);
    std::erase(shown, '\n');
    EXPECT_EQ(shown, "readyend") << ScreenText(second);
}

} // namespace
