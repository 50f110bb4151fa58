#pragma once

#include <QApplication>

// The one QApplication of a widget test program, created headless on first use.
inline QApplication& TestApp() {
    static int argc = 1;
    static char name[] = "ringova-test";
    static char* argv[] = {name, nullptr};
    // Headless unless the test chose a display of its own.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: Qt Test's input devices outlive any static the program could order.
    static auto* app = new QApplication(argc, argv);
    return *app;
}
