// TavloRun: plays a title (a ".tvs" script or a ".tvp" packed title).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "player/CommandLine.h"
#include "platform/EventPump.h"
#include "platform/FileSystem.h"
#include "platform/qt/ImageControl.h"
#include "player/engine/Main.h"
#include "platform/MessageBox.h"
#include "platform/qt/QtPlatform.h"
#include "platform/Trace.h"
#include "player/windows/QtPlayerServices.h"

namespace {

constexpr const char* kVersion = "TavloRun 2.10 (Tavlo Player for Linux)";
// The first line waits for the opening picture to be painted, but not for a
// main window that never paints (shown off every screen, say).
constexpr int kFirstLineLatestMs = 2000;

}  // namespace

int main(int argc, char** argv) {
  using namespace tavlo;
  using namespace tavlo::player;
  const TCommandLine cl = ParseCommandLine(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
  if (!cl.Error.empty()) {
    std::fprintf(stderr, "TavloRun: %s\n", cl.Error.c_str());
    PrintUsage(stderr);
    return 2;
  }
  if (cl.Help) {
    PrintUsage(stdout);
    return 0;
  }
  if (cl.Version) {
    std::puts(kVersion);
    return 0;
  }
  if (cl.Scale > 0) setenv("TAVLO_SCALE", std::to_string(cl.Scale).c_str(), 1);
  TPlayerOptions player;
  if (!cl.TitlePath.empty()) player.TitlePath = platform::FromNativePath(cl.TitlePath);
  player.AutoplayMs = cl.AutoplayMs;
  player.SnapshotDir = cl.SnapshotDir;
  if (cl.Unattended) platform::SetUnattended(true);
  if (platform::ReportMissingDisplay("TavloRun")) return 1;
  // Read and decoded while the platform starts.
  player.OpeningPrefetch =
      TOpeningPrefetch::ForTitle(player.TitlePath.empty() ? DefaultTitlePath() : player.TitlePath);
  if (!cl.TracePath.empty()) {
    if (!platform::Trace::Open(cl.TracePath)) {
      std::fprintf(stderr, "TavloRun: cannot write the trace file %s\n", cl.TracePath.c_str());
      return 2;
    }
  } else {
    platform::Trace::OpenFromEnvironment();
  }

  try {
    platform::ApplyRequestedScale();
    auto app = platform::InitPlatform(argc, argv, "Tavlo Player");
    platform::SetApplicationIconAfterFirstPaint("io.github.tavlo.TavloRun");
    int status = 0;
    {
      TfrmMain engine(MakeQtPlayerServices(), std::move(player));
      if (engine.FormCreate()) {
        // The opening picture is on the screen before the first line runs.
        const platform::FirstPaintWait firstLine(
            [&engine] { platform::SetIdleHandler([&engine] { return engine.IdleStep(); }); },
            kFirstLineLatestMs);
        status = platform::RunMainLoop();
        platform::SetIdleHandler({});
      } else {
        status = 1;
      }
      engine.FormDestroy();
      if (status == 0 && engine.EndReason() == "open-failed") status = 1;
    }
    platform::Trace::Close();
    return status;
  } catch (const std::exception& e) {
    platform::ShowError(e.what());
    return 1;
  }
}
