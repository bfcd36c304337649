// Pellinor: edits one remote file over SFTP.
#include "pellinor/EditorArguments.h"
#include "pellinor/PellinorMain.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>

namespace {

// Runs inside the constructor of the QApplication that RunPellinor makes.
void SetWindowIcon() {
    QApplication::setWindowIcon(QIcon(":/icons/org.korvane.Pellinor.png"));
}
Q_COREAPP_STARTUP_FUNCTION(SetWindowIcon)

} // namespace

int main(int argc, char** argv) {
    if (korvane::SplitCommandLine({argv + 1, argv + argc}).Version) {
        std::puts("pellinor " KORVANE_VERSION);
        return 0;
    }
    // Known before any window exists: desktops find the icon by it.
    QGuiApplication::setDesktopFileName("org.korvane.Pellinor");
    return korvane::RunPellinor(argc, argv);
}
