/*
 * Finds the shipped help page, opens files or links with the desktop's handler, and builds the
 * about box; failures are shown with TPrompts::Error rather than returned.
 */
#include "korvane/HelpAbout.h"

#include "ui/Prompts.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace korvane {

// Candidates are tried in order: beside the executable, an installed share folder one level up,
// then the build-time source path. The first that exists comes back cleaned, with the "/../"
// folded away. When none exists, the path beside the executable is returned anyway, so
// OpenWithDesktop reports it as missing.
QString HelpPagePath() {
    const QString exeDir = QCoreApplication::applicationDirPath();
    for (const QString& candidate : {exeDir + "/help.html", exeDir + "/../share/korvane/help.html",
                                     QStringLiteral(KORVANE_HELP_SOURCE)}) {
        if (QFileInfo::exists(candidate)) return QDir::cleanPath(candidate);
    }
    return exeDir + "/help.html";
}

void OpenWithDesktop(QWidget* parent, const QUrl& url, const QString& what) {
    // A missing local file gets its own message instead of the generic "no program" one.
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) {
        TPrompts::Error(parent, "Korvane", "The file " + url.toLocalFile() + " does not exist.");
        return;
    }
    if (!QDesktopServices::openUrl(url))
        TPrompts::Error(parent, "Korvane",
                        "No program is set up on this desktop to open " + what + ".");
}

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About Korvane");
    auto* text = new QLabel(this);
    text->setTextFormat(Qt::RichText);
    text->setText("<h2>Korvane</h2><p>Version " + QCoreApplication::applicationVersion() +
                  "</p><p>A tabbed Telnet and SSH2 terminal client with its own VT100 "
                  "terminal, saved connections and command snippets.</p>");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

} // namespace korvane
