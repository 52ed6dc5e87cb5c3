// A gtest main for tests of real windows: a private Xvfb with a window
// manager, and the Qt application on it through the xcb platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <iostream>

#include "tests/support/xvfb_server.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  std::unique_ptr<tolmira::testing::XvfbServer> display;
  try {
    display =
        std::make_unique<tolmira::testing::XvfbServer>(tolmira::testing::XvfbServer::Options{.windowManager = true});
  } catch (const std::exception& error) {
    std::cerr << "No X server for the window tests: " << error.what() << '\n';
    return 1;
  }
  qputenv("DISPLAY", QByteArray::fromStdString(display->display()));
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
