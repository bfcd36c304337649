// The credential prompts and the small mappings of the main window.
#include "QtApp.h"
#include "dialogs/KeyPasswordPrompt.h"
#include "dialogs/LoginPrompt.h"
#include "korvane/FileTransfer.h"
#include "korvane/KeyRouting.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace korvane;

// TestApp() comes first so that the single offscreen QApplication exists before any widget is
// built. Return in the login field leaves the dialog open. Only Return in the password field
// accepts it. The Save box starts unchecked.
TEST(CredentialPrompts, EnterInThePasswordFieldAcceptsEnterInTheLoginFieldDoesNot) {
    TestApp();
    TFormGetLogin login;
    login.show();
    EXPECT_FALSE(login.cbSave->isChecked());
    QTest::keyClick(login.editLogin, Qt::Key_Return);
    EXPECT_TRUE(login.isVisible());
    QTest::keyClick(login.editPassword, Qt::Key_Return);
    EXPECT_FALSE(login.isVisible());
    EXPECT_EQ(login.result(), QDialog::Accepted);

    TFormPrivateKeyPassword key;
    key.show();
    QTest::keyClick(key.editPassword, Qt::Key_Return);
    EXPECT_EQ(key.result(), QDialog::Accepted);
}

// The text set before the first show and the text typed between hide and show are both gone on the
// next show. The field stays in Password echo mode, so its text is masked.
TEST(CredentialPrompts, KeyPasswordFieldIsEmptiedOnEveryShow) {
    TestApp();
    TFormPrivateKeyPassword key;
    key.editPassword->setText("left over");
    key.show();
    EXPECT_TRUE(key.editPassword->text().isEmpty());
    key.editPassword->setText("typed");
    key.hide();
    key.show();
    EXPECT_TRUE(key.editPassword->text().isEmpty());
    EXPECT_EQ(key.editPassword->echoMode(), QLineEdit::Password);
}

// Each case gives the login, port, protocol and listed directory, with the host fixed at
// example.org. An empty directory gives the path "/". A case with protocol 1 and port 23 still
// gets port 22. A space and an @ in the login become %20 and %40. The directory's bytes are
// escaped as they are, so the lone byte E9 stays %E9 beside UTF-8 %C3%A9. The characters ', $ and
// the parentheses stay unescaped.
TEST(FileTransfer, UrlOfTheCurrentTab) {
    struct Case {
        const char* Login;
        int Port, Protocol;
        const char* Dir;
        const char* Url;
    } cases[] = {
        {"bob", 2222, 3, "/home/bob", "sftp://bob@example.org:2222/home/bob"},
        {"bob", 22, 3, "", "sftp://bob@example.org:22/"},        // nothing listed yet
        {"bob", 23, 1, "/tmp", "sftp://bob@example.org:22/tmp"}, // Telnet: the SSH port
        {"a b@c", 22, 3, "/x y", "sftp://a%20b%40c@example.org:22/x%20y"},
        // Bytes as listed: UTF-8 and a Latin-1 name that is not UTF-8 both arrive whole.
        {"bob", 22, 3, "/caf\xC3\xA9/caf\xE9/it's $(x)",
         "sftp://bob@example.org:22/caf%C3%A9/caf%E9/it's%20$(x)"},
    };
    // The FullyEncoded form is compared as a std::string, so each percent escape must match byte
    // for byte.
    for (const auto& c : cases)
        EXPECT_EQ(FileTransferUrl(c.Login, "example.org", c.Port, c.Protocol, c.Dir)
                      .toString(QUrl::FullyEncoded)
                      .toStdString(),
                  c.Url);
}

// KeyStrokeOf turns a key event into a code and three modifier flags. Keys outside its mapping,
// such as A and Escape, give code 0. Backtab gives Tab's code 9 with Shift set, even though only
// Ctrl was held.
TEST(KeyRouting, QtKeysAsVirtualKeyCodes) {
    struct Case {
        int Key;
        Qt::KeyboardModifiers Mods;
        int Vk;
        bool Shift, Ctrl, Alt;
    } cases[] = {
        {Qt::Key_Tab, Qt::NoModifier, 9, false, false, false},
        {Qt::Key_Backtab, Qt::ControlModifier, 9, true, true, false},
        {Qt::Key_PageUp, Qt::NoModifier, 33, false, false, false},
        {Qt::Key_Down, Qt::AltModifier, 40, false, false, true},
        {Qt::Key_Insert, Qt::ShiftModifier, 45, true, false, false},
        {Qt::Key_Delete, Qt::NoModifier, 46, false, false, false},
        {Qt::Key_F1, Qt::NoModifier, 112, false, false, false},
        {Qt::Key_F12, Qt::NoModifier, 123, false, false, false},
        {Qt::Key_A, Qt::NoModifier, 0, false, false, false},
        {Qt::Key_Escape, Qt::NoModifier, 0, false, false, false},
    };
    for (const auto& c : cases) {
        QKeyEvent e(QEvent::KeyPress, c.Key, c.Mods);
        TKeyStroke k = KeyStrokeOf(e);
        // Streaming c.Key names the Qt key of a failing case.
        EXPECT_EQ(k.Vk, c.Vk) << c.Key;
        EXPECT_EQ(k.Shift, c.Shift) << c.Key;
        EXPECT_EQ(k.Ctrl, c.Ctrl) << c.Key;
        EXPECT_EQ(k.Alt, c.Alt) << c.Key;
    }
}
