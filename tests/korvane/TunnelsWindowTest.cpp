// The Tunnels window of an SSH tab connected to the real sshd: a forward added from its
// fields (a bad one refused with the reason), its row with the bytes of a connection
// through it, and closing it.
#include "korvane/TunnelsWindow.h"

#include "MainWindowFixture.h"
#include "korvane/MenusAndBars.h"
#include "tests/peers/SshdPeer.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace korvane;
using namespace korvane::testing;

namespace {

int ConnectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads a cell of the first row only while the table holds exactly one row, and gives an empty
// string otherwise, so waits on a value stay false until there is a single forward.
QString Cell(const TTunnelsWindow& t, int column) {
    return t.Table->rowCount() == 1 ? t.Table->item(0, column)->text() : QString();
}

} // namespace

TEST(TunnelsWindow, AddAForwardSeeItsBytesAndCloseIt) {
    testpeers::TSshdPeer sshd;
    TMainWindowFixture f;
    f.AddConnection("tunnels", sshd.Port(), 3);
    testpeers::WriteTextFile(f.Folder().File("known_hosts"),
                             KnownHostsLine(sshd.Port(), sshd.HostPublicKey("ssh-ed25519")));
    TMainForm& w = f.Start({"-c0"});
    ASSERT_TRUE(WaitFor([&] { return w.IsConnected(); })) << sshd.LogText();

    w.ShowTabPopup(w.PageControl1->tabBar()->tabRect(0).center());
    ASSERT_TRUE(w.Bars.Tunnels1->isEnabled());
    w.Bars.Tunnels1->trigger();
    w.Bars.TabPopup->hide();
    auto* t = w.findChild<TTunnelsWindow*>();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->isVisible());
    EXPECT_EQ(t->Table->rowCount(), 0);

    // Through the forward to the sshd itself: its greeting is the bytes that come back.
    const int port = testpeers::FreePort();
    const QString destination = "127.0.0.1:" + QString::number(sshd.Port());
    t->Kind->setCurrentIndex(t->Kind->findText("Local"));
    // 80800 lies above the largest TCP port, 65535, so the Add is refused and the message names
    // the reason.
    t->Listen->setText("80800");
    t->Destination->setText(destination);
    t->AddButton->click();
    EXPECT_TRUE(t->Message->text().contains("bad port")) << t->Message->text().toStdString();
    t->Listen->setText("127.0.0.1:" + QString::number(port));
    t->Destination->setText(destination);
    t->AddButton->click();
    // The forward's state appears in column 3 only after it starts listening, so this waits;
    // columns 0 to 2 show the kind, listen address and destination as typed.
    ASSERT_TRUE(WaitFor([&] { return Cell(*t, 3) == "Listening"; }));
    EXPECT_EQ(Cell(*t, 0), "Local");
    EXPECT_EQ(Cell(*t, 1), "127.0.0.1:" + QString::number(port));
    EXPECT_EQ(Cell(*t, 2), destination);

    const int fd = ConnectTo(port);
    ASSERT_GE(fd, 0);
    // Eight zeroed bytes and a read of seven leave a NUL at the end, so the string comparison sees
    // exactly "SSH-2.0".
    char greeting[8] = {};
    ASSERT_EQ(::read(fd, greeting, 7), 7);
    EXPECT_STREQ(greeting, "SSH-2.0");
    // Column 4 counts connections and column 5 the bytes; the seven greeting bytes passed through,
    // so at least 7.
    EXPECT_TRUE(WaitFor([&] { return Cell(*t, 4) == "1" && Cell(*t, 5).toULongLong() >= 7; }))
        << Cell(*t, 4).toStdString() << " " << Cell(*t, 5).toStdString();
    ::close(fd);

    t->Table->selectRow(0);
    // Close acts on the selected row, which is why row 0 is selected first.
    ASSERT_TRUE(t->CloseButton->isEnabled());
    t->CloseButton->click();
    ASSERT_TRUE(WaitFor([&] { return t->Table->rowCount() == 0; }));
    // Once the forward is closed nothing listens on the port, so the connect should fail; a
    // descriptor that did open is closed.
    const int refused = ConnectTo(port);
    EXPECT_LT(refused, 0);
    if (refused >= 0) ::close(refused);
}
