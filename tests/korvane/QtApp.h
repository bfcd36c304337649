// One QApplication for a GoogleTest program of widget tests (offscreen).
#pragma once

#include <QApplication>

// Never destroyed: at exit Qt's own globals may already be gone.
inline QApplication& TestApp() {
    static int argc = 1;
    static char name[] = "korvane-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}
