// The main window on a plain desktop: its own tool bar icons where no theme has
// any, a first-start size for an 80x24 terminal, a stored placement brought back
// onto a screen, a dark palette followed and a status text never cut.
#include "MainWindowFixture.h"
#include "dialogs/ConnectionManager.h"
#include "dialogs/SettingsDialog.h"
#include "korvane/FileView.h"
#include "korvane/FindDialog.h"
#include "korvane/MenusAndBars.h"
#include "korvane/WindowPlacement.h"

#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace korvane;
using namespace korvane::testing;

namespace {

// Draws the icon at exactly the asked size with a pixel ratio of 1. A null image, or one of
// another size, counts as no ink, so an icon that only has a smaller picture fails. Any pixel more
// than half opaque (alpha above 128) counts as ink, so a fully transparent placeholder icon fails
// too.
bool HasInk(const QIcon& icon, QSize size) {
    const QImage image = icon.pixmap(size, 1.0).toImage();
    if (image.isNull() || image.size() != size) return false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128) return true;
    return false;
}

// Mean lightness of what the widget draws, 0-255.
int MeanLightness(QWidget& widget) {
    const QImage image = widget.grab().toImage();
    long long sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += QColor(image.pixel(x, y)).lightness();
    // The divisor is at least 1, so an empty grab (0x0) gives 0 rather than dividing by zero.
    return static_cast<int>(sum / std::max(1LL, 1LL * image.width() * image.height()));
}

// Only six roles are set and the others keep their defaults; the tests below compare widgets
// against these same roles.
QPalette DarkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    p.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
    p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::ButtonText, QColor(0xe0, 0xe0, 0xe0));
    return p;
}

// Saves a picture of the window where the caller asked for one (KORVANE_SHOT_DIR).
void MaybeSave(QWidget& w, const char* name) {
    const char* dir = std::getenv("KORVANE_SHOT_DIR");
    // Without KORVANE_SHOT_DIR nothing is saved, so normal runs write no files.
    if (dir == nullptr) return;
    const qreal ratio = w.devicePixelRatioF();
    // The pixel ratio goes into the name, e.g. dir /s, name "dark" and ratio 2 give
    // /s/korvane-dark-x2.png.
    w.grab().save(QString("%1/korvane-%2-x%3.png").arg(dir, name).arg(ratio));
}

} // namespace

TEST(DesktopLook, EveryToolBarButtonHasItsOwnIconAtOneSizeWithoutATheme) {
    // No theme has this name, so every icon must come from the window's own set.
    QIcon::setThemeName("korvane-no-such-theme");
    TMainWindowFixture f;
    TMainForm& w = f.Start({});
    const QSize size = w.Bars.Toolbar->iconSize();
    int buttons = 0;
    for (QAction* a : w.Bars.Toolbar->actions()) {
        // The quick connect field is no button.
        if (a->isSeparator() || !qobject_cast<QToolButton*>(w.Bars.Toolbar->widgetForAction(a)))
            continue;
        ++buttons;
        SCOPED_TRACE(a->text().toStdString());
        EXPECT_TRUE(HasInk(a->icon(), size));
        // actualSize must equal the bar's icon size, so an icon drawn at a different size fails
        // even if it has ink.
        EXPECT_EQ(a->icon().actualSize(size), size);
    }
    // Only tool buttons are counted; separators and embedded widgets are skipped above.
    EXPECT_EQ(buttons, 12);
}

TEST(DesktopLook, PlacementTable) {
    const QRect screen(0, 0, 1920, 1080);
    const QRect right(1920, 0, 1280, 1024);
    struct Case {
        const char* Name;
        QRect Stored;
        QList<QRect> Screens;
        QRect Expected;
    };
    // A stored rectangle that still overlaps a screen is kept as it is. Otherwise it is centred on
    // the given screen: "second screen gone" gives (1920-800)/2=560 and (1080-600)/2=240. A
    // rectangle larger than the screen is cut to the screen.
    const Case cases[] = {
        {"on the screen", {100, 100, 800, 600}, {screen}, {100, 100, 800, 600}},
        {"partly off to the left", {-700, 50, 800, 600}, {screen}, {-700, 50, 800, 600}},
        {"on the second screen", {2000, 10, 800, 600}, {screen, right}, {2000, 10, 800, 600}},
        {"second screen gone", {2000, 10, 800, 600}, {screen}, {560, 240, 800, 600}},
        {"title bar above the screen", {100, -500, 800, 600}, {screen}, {560, 240, 800, 600}},
        {"larger than the screen left", {5000, 0, 3000, 2000}, {screen}, {0, 0, 1920, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(KeptOnScreen(c.Stored, c.Screens, screen), c.Expected);
    }
    // Centred in the available area: x = 0+(1920-1000)/2 = 460, y = 30+(1050-700)/2 = 205.
    EXPECT_EQ(FirstPlacement({1000, 700}, {0, 30, 1920, 1050}), QRect(460, 205, 1000, 700));
    // The width 3000 is bounded to the area's 1000, so x stays 10 and y = (800-700)/2 = 50.
    EXPECT_EQ(FirstPlacement({3000, 700}, {10, 0, 1000, 800}), QRect(10, 50, 1000, 700));
}

TEST(DesktopLook, FirstStartFitsTheTerminalAndTheScreenAndAStrayWindowComesBack) {
    TestApp();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    {
        TMainWindowFixture f;
        // A stored size of -1 means no size is stored, which makes the window use FirstStartSize.
        f.Settings.Size_X = f.Settings.Size_Y = -1; // nothing stored yet
        TMainForm& w = f.Start({});
        const QSize wanted = w.FirstStartSize();
        // 80 columns beside the File View need more than the old fixed 744x542.
        EXPECT_GT(wanted.width(), w.Configuration->FileViewWidth + 80 * 6);
        EXPECT_GT(wanted.height(), 24 * 10);
        // The whole frame on the screen, the window as large as wanted or as the screen allows.
        const QRect frame = w.frameGeometry();
        EXPECT_TRUE(available.contains(frame));
        // The frame adds the window decoration. Subtracting it makes sure the whole frame, not
        // only the client area, fits on the screen.
        const QSize border = frame.size() - w.size();
        EXPECT_EQ(w.size(), wanted.boundedTo(available.size() - border));
        MaybeSave(w, "first-start");
    }
    TMainWindowFixture f;
    // The stored position is 3000 pixels past the right edge. The window must come back onto the
    // screen and still keep its stored size.
    f.Settings.Pos_X = available.right() + 3000;
    f.Settings.Pos_Y = 20;
    const QSize stored = available.size() * 3 / 4;
    f.Settings.Size_X = stored.width();
    f.Settings.Size_Y = stored.height();
    TMainForm& w = f.Start({});
    EXPECT_EQ(w.size(), stored);
    EXPECT_TRUE(available.contains(w.geometry()));
}

TEST(DesktopLook, DarkPaletteIsFollowedByBarsFileViewAndDialogs) {
    const QPalette old = QApplication::palette();
    // The dark palette is set for the whole application; the old one is saved so it can be
    // restored for later tests.
    QApplication::setPalette(DarkPalette());
    {
        TMainWindowFixture f;
        TMainForm& w = f.Start({});
        const QColor base = DarkPalette().color(QPalette::Base);
        for (QWidget* widget : std::initializer_list<QWidget*>{w.Bars.Toolbar, w.Bars.SnippetsBar,
                                                               w.statusBar(), w.Pnl_Dir}) {
            SCOPED_TRACE(widget->objectName().toStdString());
            // Each widget is checked in its own background role, whichever role it draws with.
            const QPalette::ColorRole role = widget->backgroundRole();
            EXPECT_EQ(widget->palette().color(role), DarkPalette().color(role));
        }
        EXPECT_EQ(w.FileView->palette().color(QPalette::Base), base);
        for (QWidget* dialog :
             std::initializer_list<QWidget*>{w.FD1, w.FormSettings, w.FormConnection}) {
            SCOPED_TRACE(dialog->metaObject()->className());
            EXPECT_EQ(dialog->palette().color(QPalette::Window),
                      DarkPalette().color(QPalette::Window));
            // Below 100 of 255 counts as dark; this checks the grabbed pixels, not just the
            // palette.
            EXPECT_LT(MeanLightness(*dialog), 100);
        }
        // What is drawn, not only what is set.
        w.show();
        EXPECT_LT(MeanLightness(*w.statusBar()), 100);
        EXPECT_LT(MeanLightness(*w.Bars.Toolbar), 100);
        MaybeSave(w, "dark");
    }
    // The dark palette would otherwise leak into every test that runs after this one.
    QApplication::setPalette(old);
}

TEST(DesktopLook, StatusTextIsShortenedWithItsWholeFormAsTooltip) {
    TMainWindowFixture f;
    TMainForm& w = f.Start({});
    QLabel* label = w.Bars.StatusPanel0;
    w.ShowStateText("Ready");
    EXPECT_EQ(label->text(), "Ready");
    // Text that fits is shown whole, with no tooltip.
    EXPECT_TRUE(label->toolTip().isEmpty());
    const QString longText = "Connecting to a-very-long-host-name.example.org on port 2222";
    w.ShowStateText(longText);
    EXPECT_NE(label->text(), longText);
    // The shortened text must fit in the label's contents width, while the tooltip keeps the full
    // text.
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
    EXPECT_EQ(label->toolTip(), longText);
    w.show();
    MaybeSave(w, "light");
}
