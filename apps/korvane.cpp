// Korvane: a tabbed Telnet and SSH2 terminal client.
#include "config/ConfigFolder.h"
#include "korvane/MainWindow.h"
#include "korvane/TerminationSignal.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>
#include <string>
#include <vector>

namespace {

// More dialogs than this are never open above each other.
constexpr int MaxNestedModals = 16;

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Korvane");

    std::vector<std::string> args(argv + 1, argv + argc);
    korvane::TConfigFolderInputs inputs = korvane::CurrentConfigFolderInputs();
    inputs.ConfigDirArgument = korvane::TakeConfigDirArgument(args);
    std::string folder;
    try {
        folder = korvane::ResolveConfigFolder(inputs);
        korvane::EnsureFolder(folder);
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, "Korvane",
                              QString("The config folder cannot be used: %1").arg(e.what()));
        return 1;
    }

    korvane::TMainForm window(folder, args);
    korvane::InstallTerminationHandler([&window] {
        // Work already queued (an announcement of another instance) is done first.
        QCoreApplication::processEvents();
        // Hiding ends a modal dialog's exec() as a cancel would.
        for (int i = 0; i < MaxNestedModals; ++i) {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) break;
            modal->hide();
        }
        window.SaveFiles();
        QCoreApplication::exit(0); // not quit(): that asks every window to close again
    });
    window.show();
    return QApplication::exec();
}
