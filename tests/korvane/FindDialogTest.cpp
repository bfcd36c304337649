// The find dialog through its real widgets over a real terminal view: the count it shows
// follows the text typed, the step to a match, new output and a bad pattern; closing it
// ends the highlights.
#include "korvane/FindDialog.h"

#include "view/TerminalView.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

using namespace korvane;

class FindDialogTest : public QObject {
    Q_OBJECT

private slots:
    void countFollowsTheTextTheStepAndTheOutput() {
        QScrollBar bar(Qt::Vertical);
        TTerminalView view;
        view.ScreenBuffer->Resize(20, 5);
        view.SetScrollBar(&bar);
        QStringList messages;
        view.ShowInfo = [&](const QString& m) { messages << m; };
        view.ShowError = [&](const QString& m) { messages << m; };
        const auto write = [&](const char* bytes) {
            view.Terminal().Write(bytes);
            view.TerminalChanged();
        };
        for (int i = 0; i < 30; ++i)
            write(i % 3 == 0 ? "an error here\r\n" : "all is well\r\n");

        TFindDialog dialog;
        // As the main window does: Find Next searches the view.
        connect(&dialog, &TFindDialog::Find, &dialog,
                [&] { view.SearchText(dialog.Query(), dialog.Down()); });
        dialog.SetView(&view);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClicks(dialog.TextEdit, "error");
        QTRY_COMPARE(dialog.Status->text(), QString("10 matches"));
        QTest::mouseClick(dialog.FindNextButton, Qt::LeftButton);
        QTRY_COMPARE(dialog.Status->text(), QString("1 of 10"));
        QTest::mouseClick(dialog.FindNextButton, Qt::LeftButton);
        QTRY_COMPARE(dialog.Status->text(), QString("2 of 10"));
        write("ERROR again\r\nerrors\r\n");
        QTRY_COMPARE(dialog.Status->text(), QString("2 of 12")); // any case, not whole words

        dialog.WholeWord->setChecked(true); // the selected match stays one
        QTRY_COMPARE(dialog.Status->text(), QString("2 of 11"));
        dialog.MatchCase->setChecked(true);
        QTRY_COMPARE(dialog.Status->text(), QString("2 of 10"));

        dialog.RegularExpression->setChecked(true);
        dialog.TextEdit->setText("err(or");
        QTRY_VERIFY(dialog.Status->text().startsWith("Invalid regular expression: "));
        QVERIFY(!view.Counter());
        QTest::mouseClick(dialog.FindNextButton, Qt::LeftButton); // a message, no search
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].startsWith("Invalid regular expression: "));
        dialog.TextEdit->setText("e[a-z]+r");
        QTRY_COMPARE(dialog.Status->text(), QString("2 of 10"));
        dialog.TextEdit->setText("nowhere");
        QTRY_COMPARE(dialog.Status->text(), QString("No matches"));
        QTest::mouseClick(dialog.FindNextButton, Qt::LeftButton);
        QCOMPARE(messages.last(), QString("End of file"));

        dialog.close();
        QVERIFY(!view.Counter());
        QVERIFY(dialog.Status->text().isEmpty());
    }
};

QTEST_MAIN(FindDialogTest)
#include "FindDialogTest.moc"
