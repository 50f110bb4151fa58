#pragma once

#include <QApplication>

// The Qt platform the test program's application is created on; a test that brings its
// own X display sets "xcb" before the application exists.
inline QByteArray& TestPlatform() {
    static QByteArray platform("offscreen");
    return platform;
}

// The one QApplication of a widget test program, created headless on first use.
inline QApplication& TestApp() {
    static int argc = 1;
    static char name[] = "ringova-test";
    static char* argv[] = {name, nullptr};
    // A test that started a display of its own names its platform in the environment.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", TestPlatform());
    // Never destroyed: Qt Test's input devices outlive any static the program could order.
    static auto* app = new QApplication(argc, argv);
    return *app;
}
