// Off-screen pictures with a text canvas for code that must stay free of
// the widget toolkit (the engine, the message renderer).
#pragma once
#include <memory>

#include "platform/Surface.h"

namespace tavlo::player {

// A white memory picture of the given size.
std::unique_ptr<platform::Surface> CreateOffscreenSurface(int width, int height);

}  // namespace tavlo::player
