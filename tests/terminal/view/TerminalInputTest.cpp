// Typed characters and the middle button through the panel's interface: hold-back,
// the typed-line tracking on Enter, the return to the live screen.
#include "ViewFixture.h"
#include "terminal/view/TerminalHost.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QtTest>

namespace {

// Records what the view asks of its panel.
class TRecordingHost : public ITerminalHost {
public:
    // Each override either returns a field the test has set or records the call in a field the
    // test reads afterwards.
    int HoldTicks() const override { return Hold; }
    void AppendPendingKey(char ch) override { Pending += ch; }
    void TrackCommandLine(const QString& line) override { Tracked << line; }
    void SendChar(char ch) override { Sent += ch; }
    bool IsConnected() const override { return Connected; }
    void SendText(const QString& text) override { Pasted << text; }
    bool IsBusy() const override { return Busy; }

    int Hold = 0;
    bool Busy = false;
    bool Connected = true;
    std::string Pending;
    std::string Sent;
    QStringList Tracked;
    QStringList Pasted;
};

void MiddleClick(TTerminalView& view) {
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The press carries MiddleButton in its button state and the release carries none, as real
        // mouse events do.
        QMouseEvent event(type, QPointF(5, 5), view.mapToGlobal(QPointF(5, 5)), Qt::MiddleButton,
                          type == QEvent::MouseButtonPress ? Qt::MiddleButton : Qt::NoButton,
                          Qt::NoModifier);
        // sendEvent delivers the event at once, so its effects can be checked right after the
        // call.
        QCoreApplication::sendEvent(&view, &event);
    }
}

} // namespace

class TerminalInputTest : public QObject {
    Q_OBJECT

private slots:
    void typedCharacters_data() {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<int>("hold");
        QTest::addColumn<bool>("atPrompt");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("pending");
        QTest::addColumn<QStringList>("tracked");
        QTest::addColumn<int>("position"); // scroll position afterwards, from -5
        // In rows that send their keys, the view returns to the live screen (position 0). In rows
        // that hold keys back, the keys go to the pending buffer and the view stays at -5.
        QTest::newRow("plain keys") << false << 0 << false << "ls"
                                    << "ls"
                                    << "" << QStringList() << 0;
        // The tracked text is the content of the prompt row written below, and it is recorded only
        // when the row was marked and Enter was typed.
        QTest::newRow("Enter on a prompt line") << false << 0 << true << "\r"
                                                << "\r"
                                                << "" << QStringList("(prompt) cd /tmp") << 0;
        QTest::newRow("Enter after the prompt flag was cleared") << false << 0 << false << "\r"
                                                                 << "\r"
                                                                 << "" << QStringList() << 0;
        QTest::newRow("busy holds keys back") << true << 0 << true << "a\r"
                                              << ""
                                              << "a\r" << QStringList() << -5;
        QTest::newRow("hold ticks hold keys back") << false << 2 << true << "x"
                                                   << ""
                                                   << "x" << QStringList() << -5;
    }

    void typedCharacters() {
        QFETCH(bool, busy);
        QFETCH(int, hold);
        QFETCH(bool, atPrompt);
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QFETCH(QString, pending);
        QFETCH(QStringList, tracked);
        QFETCH(int, position);
        // Nine older lines plus the prompt line make ten rows on a five-row screen, so five rows
        // lie above it and -5 is the top of the scrollback.
        TViewFixture f(40, 5);
        for (int i = 0; i < 9; ++i)
            f.Write("older\r\n");
        f.Write("(prompt) cd /tmp");
        // Only rows with atPrompt set mark the row, which is what separates the two Enter rows.
        if (atPrompt) f.View.Terminal().MarkPrompt();
        TRecordingHost host;
        host.Hold = hold;
        f.View.Host = &host;
        host.Busy = busy;
        f.View.SetScrollPosition(-5);
        for (QChar ch : typed)
            f.View.TypeChar(char(ch.unicode()));
        QCOMPARE(QString::fromStdString(host.Sent), sent);
        QCOMPARE(QString::fromStdString(host.Pending), pending);
        QCOMPARE(host.Tracked, tracked);
        // The scroll bar and the view's top row are both checked, so they have to agree.
        QCOMPARE(f.Bar.value(), position);
        QCOMPARE(f.View.CurrentTopRow(), position);
    }

    void middleButtonPaste() {
        TViewFixture f;
        TRecordingHost host;
        f.View.Host = &host;
        QStringList errors;
        f.View.ShowError = [&errors](const QString& text) { errors << text; };
        QGuiApplication::clipboard()->setText(QStringLiteral("ls\r\npwd\r\n"));
        MiddleClick(f.View);
        QCOMPARE(host.Pasted, QStringList("ls\r\npwd\r\n")); // sent unchanged
        // While busy, a middle click pastes nothing, and no error is shown either, since the error
        // list is checked for exactly one entry below.
        host.Busy = true;
        MiddleClick(f.View);
        QCOMPARE(host.Pasted.size(), 1);
        // Once disconnected, the click reports the message through ShowError instead of pasting.
        host.Connected = false;
        MiddleClick(f.View);
        QCOMPARE(errors, QStringList("You are not connected."));
        // With middle-button paste turned off, the click does nothing at all, so the error count
        // stays at one.
        f.View.PasteMiddle = false;
        MiddleClick(f.View);
        QCOMPARE(errors.size(), 1);
    }

    void cursorFollowsFocusOnTick() {
        TViewFixture f;
        f.View.CursorOn = true;
        // Without focus, the cursor stays off after each tick, while BlinkOn flips on every tick
        // anyway.
        f.View.Tick(); // no focus: the cursor goes off and stays off
        QVERIFY(!f.View.CursorOn);
        const bool blink = f.View.BlinkOn;
        f.View.Tick();
        QVERIFY(!f.View.CursorOn);
        QCOMPARE(f.View.BlinkOn, !blink);
    }
};

QTEST_MAIN(TerminalInputTest)
#include "TerminalInputTest.moc"

using namespace korvane;
