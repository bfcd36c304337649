// A saved connection whose password an earlier run put into the desktop keyring logs in
// without asking: run by tests/engine/with-keyring against a Secret Service of its own.
#include "config/PasswordScrambler.h"
#include "engine/SecretStore.h"
#include "tests/korvane/MainWindowFixture.h"
#include "tests/peers/SshdPeer.h"

#include <QMessageBox>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace korvane {
namespace {

using testing::TMainWindowFixture;
using testing::WaitFor;

TEST(KeyringConnect, KeptPasswordIsReadWhenTheConnectionOpens) {
    testpeers::TSshdPeer sshd;
    TMainWindowFixture f;
    const auto user = testpeers::TTestUser::Load();
    testpeers::WriteTextFile(
        f.Folder().File("known_hosts"),
        testing::KnownHostsLine(sshd.Port(), sshd.HostPublicKey("ssh-ed25519")));
    auto c = f.AddConnection("kept", sshd.Port(), 3);
    c->PasswordKey = NewSecretKey();
    c->Password.clear(); // conn.ini holds only the marker
    auto keyring = CreateDesktopKeyring(std::chrono::seconds(3), std::chrono::seconds(60));
    ASSERT_TRUE(keyring->Store(
        {"connection", c->PasswordKey, "Korvane: kept", "kept", c->URL, c->Login, c->Port},
        user.Password));

    f.OnDialog = [](QDialog& dialog) -> int {
        ADD_FAILURE() << "asked: " << dialog.metaObject()->className() << " "
                      << dialog.windowTitle().toStdString();
        return QDialog::Rejected;
    };
    f.Settings.MainFormCloseWarning = false;
    TMainForm& w = f.Start({"-c0"});
    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); }));

    // Saved after the connect: still only the marker in the file.
    std::ifstream in(f.Folder().File("conn.ini"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("PasswordInKeyring=" + c->PasswordKey), std::string::npos)
        << text.str();
    EXPECT_EQ(text.str().find(TCipher().Scramble(user.Password)), std::string::npos);
}

} // namespace
} // namespace korvane
