#include "ui/TerminationSignal.h"

#include <QApplication>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace korvane {
namespace {

int g_pipe[2] = {-1, -1};

// More dialogs than this are never open above each other.
constexpr int MaxNestedModals = 16;

// Only async-signal-safe work here: one byte into the pipe.
void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] auto n = ::write(g_pipe[1], &byte, 1);
}

} // namespace

void InstallTerminationHandler(std::function<void()> onSignal) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [notifier, onSignal] {
        char byte;
        [[maybe_unused]] auto n = ::read(g_pipe[0], &byte, 1);
        notifier->setEnabled(false);
        onSignal();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

void EndModalDialogs() {
    // An announcement of another instance, say, is handled before the dialogs go.
    QCoreApplication::processEvents();
    // Hiding ends a modal dialog's exec() as a cancel would.
    for (int i = 0; i < MaxNestedModals; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) break;
        modal->hide();
    }
}

} // namespace korvane
