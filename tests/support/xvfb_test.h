#pragma once
// A test fixture on a private Xvfb without a window manager: one server per test suite, DISPLAY
// pointing at it, and an X connection of the test's own for making windows.

// gtest first: Xlib's macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>

#include "xvfb_server.h"

namespace test_support {

class XvfbTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server_ = new XvfbServer(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(server_->running()) << "Xvfb did not start";
        // The code under test, and any program the test starts, find the server through DISPLAY.
        setenv("DISPLAY", server_->display().c_str(), 1);
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override {
        if (display_) XCloseDisplay(display_);
    }

    inline static XvfbServer* server_ = nullptr;
    Display* display_ = nullptr;
};

}  // namespace test_support
