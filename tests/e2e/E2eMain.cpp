// The end-to-end tests run against their own X server: it is started here,
// before the Qt connection that grabs the screen, and stopped at the end.
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/e2e/E2e.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!tavlo::e2e::StartXServer()) {
    std::fprintf(stderr, "no X server could be started (are Xvfb and, for TAVLO_E2E_WM, its window manager installed?)\n");
    return 1;
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("TAVLO_SCALE", "1", 1);
  unsetenv("TAVLO_UNATTENDED");
  unsetenv("TAVLO_TRACE");
  int status = 1;
  {
    QGuiApplication app(argc, argv);
    status = RUN_ALL_TESTS();
  }
  tavlo::e2e::StopXServer();
  return status;
}
