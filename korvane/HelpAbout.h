// "Help Topics" opens the help page shipped with the program with the desktop's handler;
// "About" shows the about box.
#pragma once

#include <QDialog>
#include <QString>

namespace korvane {

// The help page: beside the executable, else in the source tree it was built from.
QString HelpPagePath();

// Opens url with the desktop; a message box says so when nothing can open it.
void OpenWithDesktop(QWidget* parent, const QUrl& url, const QString& what);

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
};

} // namespace korvane
