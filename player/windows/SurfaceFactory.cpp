/*
 * Passes the request to the Qt layer, keeping its headers away from callers.
 */
#include "player/windows/SurfaceFactory.h"

#include "platform/qt/QtSurface.h"

namespace tavlo::player {

std::unique_ptr<platform::Surface> CreateOffscreenSurface(int width, int height) {
  return platform::CreateSurface(width, height);
}

}  // namespace tavlo::player
