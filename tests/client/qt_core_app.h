#pragma once

#include <QCoreApplication>

// The one QCoreApplication of a test program without widgets, created on first use.
inline QCoreApplication& TestCoreApp() {
    static int argc = 1;
    static char name[] = "ringova-test";
    static char* argv[] = {name, nullptr};
    // Never destroyed, like the widget tests' application.
    static auto* app = new QCoreApplication(argc, argv);
    return *app;
}
