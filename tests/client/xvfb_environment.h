#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "qt_test_app.h"
#include "xvfb_display.h"

// A private Xvfb display for the whole test program: the widgets run on a real X server
// (window manager aside) instead of Qt's offscreen platform. Register it before the first
// test runs; the application is then created on it.
class XvfbEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        display_ = std::make_unique<XvfbDisplay>();
        display_->UseForQt();
        TestPlatform() = "xcb";
    }
    void TearDown() override {
        // The application, never destroyed, keeps its X connection to the end: the server
        // must outlive it, and dies with the program (its parent-death signal).
        display_->Detach();
    }

  private:
    std::unique_ptr<XvfbDisplay> display_;
};
