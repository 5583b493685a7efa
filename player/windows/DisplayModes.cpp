/*
 * Offers a computed list of display modes and remembers the mode asked for, without changing the
 * real screen. The list is rebuilt on each call from the current screen, the usual sizes and the
 * offered ones, so an index holds only while these stay the same. After SetMode the reported width
 * and height are those of the remembered mode.
 */
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "QtDisplayModes.h"

namespace tavlo {
namespace {

constexpr int32_t kRefreshRate = 60;
constexpr int32_t kLowColourBits = 16;

constexpr std::pair<int32_t, int32_t> kUsualSizes[] = {
    {640, 480},  {800, 600},  {1024, 768}, {1280, 720},  {1280, 960},
    {1280, 1024}, {1366, 768}, {1600, 900}, {1920, 1080},
};

// Without a screen the rectangle is empty, so the real width and height are 0.
QRect ScreenRect() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry() : QRect();
}

}  // namespace

int32_t RealScreenWidth() { return ScreenRect().width(); }
int32_t RealScreenHeight() { return ScreenRect().height(); }

int32_t ScreenDepth() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->depth() : 32;
}

// The screen's own size comes first and duplicates are dropped. On a 1920 x 1080 screen of depth
// 24 that leaves 9 sizes in 2 depths, 18 modes: index 0 is 1920 x 1080 at 16 bits, 1 the same at
// 24, 2 is 640 x 480 at 16.
std::vector<TDisplayMode> TQtDisplayModes::Modes() const {
  std::vector<std::pair<int32_t, int32_t>> sizes = {{RealScreenWidth(), RealScreenHeight()}};
  auto add = [&](std::pair<int32_t, int32_t> size) {
    if (std::find(sizes.begin(), sizes.end(), size) == sizes.end()) sizes.push_back(size);
  };
  for (const auto& size : kUsualSizes) add(size);
  for (const auto& size : offered_) add(size);

  std::vector<int32_t> depths = {ScreenDepth()};
  if (depths.front() != kLowColourBits) depths.insert(depths.begin(), kLowColourBits);
  std::vector<TDisplayMode> modes;
  for (const auto& [width, height] : sizes)
    for (const int32_t bits : depths) modes.push_back({width, height, bits, kRefreshRate});
  return modes;
}

bool TQtDisplayModes::EnumMode(int32_t index, TDisplayMode& mode) const {
  const std::vector<TDisplayMode> modes = Modes();
  // False past the end lets a caller count up from 0 until it stops; `mode` is then left
  // untouched.
  if (index < 0 || static_cast<size_t>(index) >= modes.size()) return false;
  mode = modes[static_cast<size_t>(index)];
  return true;
}

bool TQtDisplayModes::TestMode(const TDisplayMode& mode) const {
  const std::vector<TDisplayMode> modes = Modes();
  // The refresh rate is not compared, so any rate matches.
  return std::any_of(modes.begin(), modes.end(), [&](const TDisplayMode& listed) {
    return listed.Width == mode.Width && listed.Height == mode.Height &&
           listed.BitsPerPixel == mode.BitsPerPixel;
  });
}

bool TQtDisplayModes::SetMode(const TDisplayMode& mode) {
  if (!TestMode(mode)) return false;
  current_ = mode;
  // Stays false for the screen's own size, so the reported size then follows the live screen. A
  // refused mode has already returned and keeps the previous state.
  changed_ = mode.Width != RealScreenWidth() || mode.Height != RealScreenHeight();
  return true;
}

int32_t TQtDisplayModes::ScreenWidth() const { return changed_ ? current_.Width : RealScreenWidth(); }
int32_t TQtDisplayModes::ScreenHeight() const { return changed_ ? current_.Height : RealScreenHeight(); }

bool TQtDisplayModes::BitsPerPixelSetting(std::string& text) const {
  text = std::to_string(ScreenDepth());
  return true;
}

void TQtDisplayModes::OfferSize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  // Repeated sizes may be stored, as Modes drops them.
  offered_.emplace_back(width, height);
}

TQtDisplayModes& DisplayModes() {
  static TQtDisplayModes display;
  return display;
}

}  // namespace tavlo
