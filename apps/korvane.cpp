// Korvane: a tabbed Telnet and SSH2 terminal client.
#include "config/ConfigFolder.h"
#include "config/StaleTemporaries.h"
#include "korvane/MainWindow.h"
#include "korvane/StartArguments.h"
#include "ui/TerminationSignal.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    // Answered before QApplication exists: it needs a display.
    switch (korvane::InfoRequest(std::vector<std::string>(argv + 1, argv + argc))) {
    case korvane::TInfoRequest::Help:
        std::fputs(korvane::StartUsage().c_str(), stdout);
        return 0;
    case korvane::TInfoRequest::Version:
        std::puts("korvane " KORVANE_VERSION);
        return 0;
    case korvane::TInfoRequest::None:
        break;
    }

    // QApplication is built only after the help and version requests have returned. Qt strips its
    // own options (such as -platform) from argc and argv here, so the args copied at 35 hold only
    // this program's arguments.
    QApplication app(argc, argv);
    QApplication::setApplicationName("Korvane");
    QGuiApplication::setDesktopFileName("org.korvane.Korvane");
    QApplication::setWindowIcon(QIcon(":/icons/org.korvane.Korvane.png"));

    std::vector<std::string> args(argv + 1, argv + argc);
    korvane::TConfigFolderInputs inputs = korvane::CurrentConfigFolderInputs();
    // args goes on to the window at 51 after this call, so the window sees whatever
    // TakeConfigDirArgument leaves in it.
    inputs.ConfigDirArgument = korvane::TakeConfigDirArgument(args);
    std::string folder;
    try {
        // An exception from resolving, creating or cleaning the folder stops start-up with exit
        // code 1, before any window exists.
        folder = korvane::ResolveConfigFolder(inputs);
        korvane::EnsureFolder(folder);
        // Leftovers of a save killed half-way: the files this program writes there.
        korvane::RemoveStaleTemporaries(
            folder, {"settings.ini", "conn.ini", "snippets.ini", "known_hosts", "tabs.state"});
    } catch (const std::exception& e) {
        // There is no parent, because no window has been made yet.
        QMessageBox::critical(nullptr, "Korvane",
                              QString("The config folder cannot be used: %1").arg(e.what()));
        return 1;
    }

    korvane::TMainForm window(folder, args);
    // The lambda holds window by reference; this is valid because window lives until exec at 58
    // returns. Dialogs end first, then files are saved, then the loop is left.
    korvane::InstallTerminationHandler([&window] {
        korvane::EndModalDialogs();
        window.SaveFiles();
        QCoreApplication::exit(0); // not quit(): that asks every window to close again
    });
    window.show();
    // The code given to exit() in the termination handler becomes the program's exit status.
    return QApplication::exec();
}
