// The server's keyboard-interactive questions as the user sees them: every prompt
// in one dialog, shown as plain text, answered in the server's order.
#include "ui/ServerQuestions.h"

#include "tests/korvane/QtApp.h"
#include "ui/Prompts.h"
#include "ui/SecretPrompt.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace korvane;

namespace {

TSecretQuestion TwoPrompts() {
    TSecretQuestion q;
    q.Kind = TSecretQuestion::Interactive;
    q.Host = "example.org";
    q.Port = 2222;
    q.Login = "bob";
    q.Name = "<b>Second factor</b>";
    q.Instruction = "Look at your token.\r\nThen \x1b[31mtype\x1b[0m the code.";
    q.Prompts = {{"Code (shown): ", true}, {"Password: ", false}};
    return q;
}

// Answers the next dialog through the prompt functions, as a test stands in for the user.
struct TDialogAnswer {
    std::function<int(TFormServerQuestions&)> Answer;
    int Shown = 0;
    TDialogAnswer() {
        TPrompts::SetDialogHandler([this](QDialog& d) {
            ++Shown;
            auto* form = qobject_cast<TFormServerQuestions*>(&d);
            return form ? Answer(*form) : int(QDialog::Rejected);
        });
    }
    ~TDialogAnswer() { TPrompts::SetDialogHandler({}); }
};

} // namespace

TEST(ServerQuestions, EveryPromptInOneDialogAnsweredInOrder) {
    TestApp();
    TDialogAnswer answer;
    answer.Answer = [](TFormServerQuestions& form) {
        EXPECT_EQ(form.lbName->text(), "<b>Second factor</b>");
        EXPECT_EQ(form.lbInstruction->text(),
                  QString::fromUtf8("Look at your token.\nThen \u241b[31mtype\u241b[0m the code."));
        for (QLabel* label : form.findChildren<QLabel*>())
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        EXPECT_TRUE(form.windowTitle().contains("example.org:2222"));
        EXPECT_EQ(form.lbPrompts.size(), 2u);
        EXPECT_EQ(form.lbPrompts[0]->text(), "Code (shown): ");
        EXPECT_EQ(form.editAnswers[0]->echoMode(), QLineEdit::Normal);
        EXPECT_EQ(form.editAnswers[1]->echoMode(), QLineEdit::Password);
        EXPECT_EQ(form.CancelButton->text(), "Cancel");
        form.editAnswers[0]->setText("123456");
        form.editAnswers[1]->setText(QString::fromUtf8("caf\u00e9"));
        return int(QDialog::Accepted);
    };
    auto given = AskSecret(nullptr, TwoPrompts());
    ASSERT_TRUE(given);
    EXPECT_EQ(*given, (TSecretAnswers{"123456", "caf\xC3\xA9"})); // UTF-8, as RFC 4256 wants
    EXPECT_EQ(answer.Shown, 1);

    answer.Answer = [](TFormServerQuestions&) { return int(QDialog::Rejected); }; // Cancel
    EXPECT_FALSE(AskSecret(nullptr, TwoPrompts()));
}

TEST(ServerQuestions, EnterGoesOnToTheNextAnswerAndSendsFromTheLast) {
    TestApp();
    TFormServerQuestions form(TwoPrompts());
    form.show();
    QTest::keyClick(form.editAnswers[0], Qt::Key_Return);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.focusWidget(), form.editAnswers[1]);
    QTest::keyClick(form.editAnswers[1], Qt::Key_Return);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST(ServerQuestions, ServerTextIsShownWithItsControlsVisible) {
    const struct {
        const char* Bytes;
        const char* Shown; // UTF-8
    } cases[] = {
        {"Password: ", "Password: "},
        {"<i>x</i> &amp;", "<i>x</i> &amp;"},         // no markup, no entities
        {"a\r\nb\tc", "a\nb c"},                      // line ends kept, a tab is a blank
        {"\x1b[2J\x07\x7f", "\u241b[2J\u2407\u2421"}, // control pictures
        {"\xc2\x9b"
         "1m",
         "<U+009B>1m"}, // C1 (CSI) as its code
        {"abc\xe2\x80\xae"
         "fed",
         "abc<U+202E>fed"},                                       // a right-to-left override
        {"caf\xc3\xa9 \xe6\x97\xa5", "caf\xc3\xa9 \xe6\x97\xa5"}, // UTF-8 text as it is
        {"bad \xff byte", "bad \xef\xbf\xbd byte"},               // not UTF-8: a replacement mark
    };
    for (const auto& c : cases)
        EXPECT_EQ(VisibleServerText(c.Bytes).toStdString(), c.Shown) << c.Bytes;
}
