// Typed text and the middle button through the panel's interface, and the line left of
// the cursor that Enter ends.
#include "ViewFixture.h"
#include "view/TerminalHost.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMouseEvent>
#include <QStatusTipEvent>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace {

// Records what the view asks of its panel.
// Calls back for each event of one type that reaches a widget.
class TEventSpy : public QObject {
public:
    TEventSpy(QObject& target, QEvent::Type type, std::function<void(QEvent*)> seen)
        : Type(type), Seen(std::move(seen)) {
        target.installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == Type) Seen(event);
        return false;
    }

private:
    QEvent::Type Type;
    std::function<void(QEvent*)> Seen;
};

class TRecordingHost : public ITerminalHost {
public:
    void TypeKeys(const std::string& bytes) override { Typed.push_back(bytes); }
    bool IsConnected() const override { return Connected; }
    void SendPaste(const QString& text, bool joinCrLf) override {
        Pasted << text;
        JoinedCrLf << joinCrLf;
    }
    void SendReport(const std::string& bytes) override { Reports += bytes; }
    bool IsLocked() const override { return Locked; }

    bool Locked = false;
    bool Connected = true;
    std::vector<std::string> Typed; // a call each
    QStringList Pasted;
    QList<bool> JoinedCrLf;
    std::string Reports;
};

void MiddleClick(TTerminalView& view) {
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, QPointF(5, 5), view.mapToGlobal(QPointF(5, 5)), Qt::MiddleButton,
                          type == QEvent::MouseButtonPress ? Qt::MiddleButton : Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    }
}

void SendMouse(TTerminalView& view, QEvent::Type type, QPointF at, Qt::MouseButton button,
               Qt::MouseButtons held, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent event(type, at, view.mapToGlobal(at), button, held, mods);
    QCoreApplication::sendEvent(&view, &event);
}

// The pixel at the middle of a cell.
QPointF At(const TViewFixture& f, int col, int row) {
    return QRectF(f.CellRect(col, row)).center();
}

bool Wheel(TTerminalView& view, QPointF at, int delta, Qt::KeyboardModifiers mods = {}) {
    QWheelEvent event(at, view.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
    event.setAccepted(false);
    QCoreApplication::sendEvent(&view, &event);
    return event.isAccepted();
}

} // namespace

class TerminalInputTest : public QObject {
    Q_OBJECT

private slots:
    // What Enter ends on a prompt line: the cells left of the cursor as shown, a cluster
    // or a wide character whole.
    void lineLeftOfCursor_data() {
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QString>("line");
        QTest::newRow("cursor at the end")
            << QByteArray("older\r\n(prompt) cd /tmp") << QString("(prompt) cd /tmp");
        QTest::newRow("cursor moved left") << QByteArray("$ cd /tmp\x1b[4D") << QString("$ cd ");
        QTest::newRow("wide and combined") << QByteArray("\xe6\x97\xa5 e\xcc\x81 x")
                                           << QString::fromUtf8("\xe6\x97\xa5 e\xcc\x81 x");
        QTest::newRow("empty line") << QByteArray("text\r\n") << QString();
    }

    void lineLeftOfCursor() {
        QFETCH(QByteArray, written);
        QFETCH(QString, line);
        TViewFixture f(40, 5);
        f.Write(written.toStdString());
        QCOMPARE(f.View.LineLeftOfCursor(), line);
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
        QCOMPARE(host.JoinedCrLf, QList<bool>{false});
        host.Locked = true;
        MiddleClick(f.View);
        QCOMPARE(host.Pasted.size(), 1);
        host.Connected = false;
        MiddleClick(f.View);
        QCOMPARE(errors, QStringList("You are not connected."));
        f.View.PasteMiddle = false;
        MiddleClick(f.View);
        QCOMPARE(errors.size(), 1);
    }

    // While the host asks for mouse reports, clicks, drags and the wheel are its; Shift
    // keeps the local selection.
    void mouseReports() {
        TViewFixture f(300, 5);
        f.View.Terminal().SetType(TTerminalType::Xterm256Color);
        TRecordingHost host;
        f.View.Host = &host;
        f.Write("\x1b[?1002h\x1b[?1006h");
        const auto press = QEvent::MouseButtonPress, move = QEvent::MouseMove,
                   release = QEvent::MouseButtonRelease;
        SendMouse(f.View, press, At(f, 3, 2), Qt::LeftButton, Qt::LeftButton);
        SendMouse(f.View, move, At(f, 3, 2) + QPointF(1, 0), Qt::NoButton, Qt::LeftButton);
        SendMouse(f.View, move, At(f, 250, 4), Qt::NoButton, Qt::LeftButton);
        SendMouse(f.View, release, At(f, 250, 4), Qt::LeftButton, Qt::NoButton);
        SendMouse(f.View, move, At(f, 5, 0), Qt::NoButton, Qt::NoButton); // 1002: no report
        QVERIFY(Wheel(f.View, At(f, 1, 1), -240, Qt::ControlModifier));
        QCOMPARE(QString::fromStdString(host.Reports),
                 QString("\x1b[<0;4;3M\x1b[<32;251;5M\x1b[<0;251;5m"
                         "\x1b[<81;2;2M\x1b[<81;2;2M"));
        QVERIFY(SelectionEmpty(*f.View.ScreenBuffer));

        host.Reports.clear();
        f.View.CopyOnSelect = false;
        const auto shift = Qt::ShiftModifier;
        SendMouse(f.View, press, At(f, 1, 0), Qt::LeftButton, Qt::LeftButton, shift);
        SendMouse(f.View, move, At(f, 4, 0), Qt::NoButton, Qt::LeftButton, shift);
        SendMouse(f.View, release, At(f, 4, 0), Qt::LeftButton, Qt::NoButton, shift);
        QVERIFY(!Wheel(f.View, At(f, 1, 1), 120, shift)); // left to the panel's scrolling
        QCOMPARE(host.Reports, std::string());
        QVERIFY(!SelectionEmpty(*f.View.ScreenBuffer));

        f.Write("\x1b[?1002l");
        SendMouse(f.View, press, At(f, 6, 0), Qt::LeftButton, Qt::LeftButton);
        QVERIFY(!Wheel(f.View, At(f, 1, 1), 120));
        QCOMPARE(host.Reports, std::string());
        QCOMPARE(f.View.ScreenBuffer->SelStartCol, 6);
    }

    // Ctrl+click opens a link of a document scheme and nothing else (files only from a local
    // shell's tab, of this host, and never a program or a launcher); the click is the link's
    // even while the host reads the mouse, a plain click still goes to the host.
    void linksOpenOnCtrlClick_data() {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<bool>("local");
        QTest::addColumn<bool>("opens");
        const QString host = QSysInfo::machineHostName();
        // A plain file of the test's own: system files may carry execute bits.
        static QTemporaryDir folder;
        const QString plain = folder.filePath("notes.txt");
        QFile file(plain);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        QTest::newRow("https") << "https://example.org/a?b=1#c" << false << true;
        QTest::newRow("http in capitals") << "HTTP://example.org/" << false << true;
        QTest::newRow("ftp") << "ftp://example.org/pub" << false << true;
        QTest::newRow("sftp") << "sftp://user@example.org/home" << false << true;
        QTest::newRow("mailto") << "mailto:root@example.org" << false << true;
        QTest::newRow("file from a remote tab") << "file://" + plain << false << false;
        QTest::newRow("file from a local tab") << "file://" + plain << true << true;
        QTest::newRow("file of localhost") << "file://localhost" + plain << true << true;
        QTest::newRow("file of this host") << "file://" + host + plain << true << true;
        QTest::newRow("a folder") << "file:///tmp" << true << true;
        QTest::newRow("file of another host") << "file://elsewhere/etc/hosts" << true << false;
        QTest::newRow("a program") << "file:///bin/sh" << true << false;
        QTest::newRow("a launcher") << "file:///tmp/x.Desktop" << true << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false << false;
        QTest::newRow("unknown scheme") << "x-run:calc" << true << false;
        QTest::newRow("ssh is no document") << "ssh://example.org" << false << false;
        QTest::newRow("no scheme") << "example.org/page" << false << false;
        QTest::newRow("not a URL") << "http://exa mple.org/%zz" << false << false;
    }

    void linksOpenOnCtrlClick() {
        QFETCH(QString, uri);
        QFETCH(bool, local);
        QFETCH(bool, opens);
        TViewFixture f(40, 3);
        f.View.Terminal().SetType(TTerminalType::Xterm256Color);
        f.View.LocalFileLinks = local;
        TRecordingHost host;
        f.View.Host = &host;
        QList<QUrl> opened;
        f.View.OpenUrl = [&opened](const QUrl& url) { opened << url; };
        f.Write("go \x1b]8;;" + uri.toStdString() + "\x1b\\link\x1b]8;;\x1b\\ end\x1b[?1000h");
        const auto press = QEvent::MouseButtonPress, release = QEvent::MouseButtonRelease;
        const auto ctrl = Qt::ControlModifier;
        SendMouse(f.View, press, At(f, 4, 0), Qt::LeftButton, Qt::LeftButton, ctrl);
        SendMouse(f.View, release, At(f, 4, 0), Qt::LeftButton, Qt::NoButton, ctrl);
        QCOMPARE(opened, opens ? QList<QUrl>{QUrl(uri)} : QList<QUrl>{});
        QCOMPARE(host.Reports, std::string());
        // Without Ctrl, or off the link, the host gets the click.
        SendMouse(f.View, press, At(f, 4, 0), Qt::LeftButton, Qt::LeftButton);
        SendMouse(f.View, press, At(f, 9, 0), Qt::LeftButton, Qt::LeftButton, ctrl);
        QCOMPARE(host.Reports, std::string("\x1b[M %!\x1b[M0*!"));
        QCOMPARE(opened.size(), opens ? 1 : 0);
    }

    // A link whose target holds a control character (C0, DEL or C1) is no link at all: its
    // text prints, nothing underlines or opens.
    void linksWithControlsAreRefused() {
        for (const std::string control : {"\x01", "\r", "\x7f", "\xc2\x9b"}) {
            TViewFixture f(40, 3);
            f.View.Terminal().SetType(TTerminalType::Xterm256Color);
            QList<QUrl> opened;
            f.View.OpenUrl = [&opened](const QUrl& url) { opened << url; };
            f.Write("\x1b]8;;https://good.example/" + control + "x\x1b\\link\x1b]8;;\x1b\\");
            QCOMPARE(f.View.ScreenBuffer->GetLine(0).Cells[3].Ch, TCellChar('k'));
            SendMouse(f.View, QEvent::MouseMove, At(f, 1, 0), Qt::NoButton, Qt::NoButton);
            QCOMPARE(f.View.HoveredLink(), 0u);
            SendMouse(f.View, QEvent::MouseButtonPress, At(f, 1, 0), Qt::LeftButton, Qt::LeftButton,
                      Qt::ControlModifier);
            QVERIFY(opened.isEmpty());
        }
    }

    // The target, not the text, is shown before anything opens: as a tooltip and as the
    // status tip that a main window puts in its status bar.
    void hoveredLinkShowsItsTarget() {
        TViewFixture f(60, 3);
        f.View.Terminal().SetType(TTerminalType::Xterm256Color);
        QStringList tips;
        TEventSpy spy(f.View, QEvent::StatusTip,
                      [&tips](QEvent* e) { tips << static_cast<QStatusTipEvent*>(e)->tip(); });
        f.Write("\x1b]8;;https://evil.example/x\x1b\\https://good.example\x1b]8;;\x1b\\ "
                "\x1b]8;;javascript:alert(1)\x1b\\run\x1b]8;;\x1b\\");
        SendMouse(f.View, QEvent::MouseMove, At(f, 3, 0), Qt::NoButton, Qt::NoButton);
        QCOMPARE(f.View.toolTip(), QString("https://evil.example/x (Ctrl+click to open)"));
        SendMouse(f.View, QEvent::MouseMove, At(f, 21, 0), Qt::NoButton, Qt::NoButton);
        QCOMPARE(f.View.toolTip(), QString("javascript:alert(1) (not opened from here)"));
        SendMouse(f.View, QEvent::MouseMove, At(f, 30, 0), Qt::NoButton, Qt::NoButton);
        QCOMPARE(f.View.toolTip(), QString());
        QCOMPARE(tips, (QStringList{"https://evil.example/x (Ctrl+click to open)",
                                    "javascript:alert(1) (not opened from here)", ""}));
    }

    // The link under the mouse is underlined with a pointing hand, other links are not.
    void hoveredLinkIsUnderlined() {
        TViewFixture f(40, 3);
        f.View.Terminal().SetType(TTerminalType::Xterm256Color);
        f.Write("a \x1b]8;;https://x/\x1b\\link\x1b]8;;\x1b\\ b "
                "\x1b]8;;https://y/\x1b\\other\x1b]8;;\x1b\\");
        const QRect link = f.CellRect(2, 0).united(f.CellRect(5, 0));
        const QRect other = f.CellRect(9, 0).united(f.CellRect(13, 0));
        const QImage before = f.Grab();
        const auto move = QEvent::MouseMove;
        SendMouse(f.View, move, At(f, 3, 0), Qt::NoButton, Qt::NoButton);
        QVERIFY(f.View.HoveredLink() != 0);
        QCOMPARE(f.View.cursor().shape(), Qt::PointingHandCursor);
        const QImage hovered = f.Grab();
        QVERIFY(hovered.copy(link) != before.copy(link));
        QCOMPARE(hovered.copy(other), before.copy(other));
        // The underline runs along the whole link.
        const int line = [&] {
            for (int y = link.bottom(); y > link.top(); --y)
                if (hovered.copy(link.left(), y, link.width(), 1) !=
                    before.copy(link.left(), y, link.width(), 1))
                    return y;
            return -1;
        }();
        QVERIFY(line >= 0);
        for (int x = link.left(); x <= link.right(); ++x)
            QCOMPARE(hovered.pixelColor(x, line), QColor(Qt::black));
        SendMouse(f.View, move, At(f, 7, 0), Qt::NoButton, Qt::NoButton);
        QCOMPARE(f.View.HoveredLink(), 0u);
        QCOMPARE(f.View.cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(f.Grab(), before);
    }

    // The right button opens the menu only while it is not the host's.
    void rightButtonGoesToTheHostWhenReporting() {
        TViewFixture f;
        f.View.Terminal().SetType(TTerminalType::Xterm256Color);
        TRecordingHost host;
        f.View.Host = &host;
        int popups = 0;
        connect(&f.View, &TTerminalView::PopupRequested, [&popups] { ++popups; });
        f.Write("\x1b[?1000h");
        for (Qt::KeyboardModifiers mods : {Qt::NoModifier, Qt::ShiftModifier}) {
            SendMouse(f.View, QEvent::MouseButtonPress, At(f, 0, 0), Qt::RightButton,
                      Qt::RightButton, mods);
            SendMouse(f.View, QEvent::MouseButtonRelease, At(f, 0, 0), Qt::RightButton,
                      Qt::NoButton, mods);
        }
        QCOMPARE(host.Reports, std::string("\x1b[M\"!!\x1b[M#!!"));
        QCOMPARE(popups, 1);
    }

    void focusReports() {
        TViewFixture f;
        f.View.Terminal().SetType(TTerminalType::Xterm256Color);
        TRecordingHost host;
        f.View.Host = &host;
        auto focus = [&f](QEvent::Type type) {
            QFocusEvent event(type, Qt::OtherFocusReason);
            QCoreApplication::sendEvent(&f.View, &event);
        };
        focus(QEvent::FocusIn);
        f.Write("\x1b[?1004h");
        focus(QEvent::FocusOut);
        focus(QEvent::FocusIn);
        f.Write("\x1b[?1004l");
        focus(QEvent::FocusOut);
        QCOMPARE(host.Reports, std::string("\x1b[O\x1b[I"));
    }

    // A commit of an input method is typed text: encoded, then the host's like any key.
    void inputMethodCommits() {
        TViewFixture f;
        TRecordingHost host;
        f.View.Host = &host;
        QVERIFY(f.View.testAttribute(Qt::WA_InputMethodEnabled));
        auto commit = [&f](const QString& text) {
            QInputMethodEvent event;
            event.setCommitString(text);
            QCoreApplication::sendEvent(&f.View, &event);
        };
        commit(QStringLiteral("日本"));
        QInputMethodEvent preedit(QStringLiteral("に"), {});
        QCoreApplication::sendEvent(&f.View, &preedit); // not yet typed
        // One call, the host's rules for keys applying to it as to any key.
        QCOMPARE(host.Typed, std::vector<std::string>{"\xe6\x97\xa5\xe6\x9c\xac"});
        f.Write("\r\n  ");
        QWidget& widget = f.View; // as the input method asks
        QCOMPARE(widget.inputMethodQuery(Qt::ImCursorRectangle).toRect(), f.CellRect(2, 1));
    }

    void cursorFollowsFocusOnTick() {
        TViewFixture f;
        f.View.CursorOn = true;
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
