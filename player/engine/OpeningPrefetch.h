// TOpeningPrefetch: the opening picture read and decoded on a helper thread,
// so that it is ready when the start-up shows it.
#pragma once
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Bitmap.h"

namespace tavlo::player {

class TOpeningPrefetch {
 public:
  // Opens the title at `titlePath` (CP932) on its own, quietly, and loads
  // its opening picture: for the program's first moment, before the
  // platform has started.
  static std::unique_ptr<TOpeningPrefetch> ForTitle(std::string titlePath);
  // Loads picture `name` of the title at `titlePath` with `load`.
  static std::unique_ptr<TOpeningPrefetch> ForPicture(std::string titlePath, std::string name,
                                                      std::function<bool(platform::TBitmap&)> load);

  // Waits for a helper that has begun.
  ~TOpeningPrefetch();
  TOpeningPrefetch(const TOpeningPrefetch&) = delete;
  TOpeningPrefetch& operator=(const TOpeningPrefetch&) = delete;

  // The picture, when the helper loaded picture `name` of the title at
  // `titlePath`. Waits for a helper that has begun; one that has not gives
  // up, and the caller loads the picture itself. Once only.
  std::optional<platform::TBitmap> Take(std::string_view titlePath, std::string_view name);
  // Whether the helper has begun its work (or Take came first).
  bool Begun() const { return taken_ && taken_->load(); }

 private:
  struct Fetched {
    std::string titlePath;
    std::string name;
    std::optional<platform::TBitmap> picture;
  };
  using Work = std::function<Fetched()>;

  TOpeningPrefetch() = default;
  // Null when no thread is to be had.
  static std::unique_ptr<TOpeningPrefetch> Start(Work work);

  // Whichever of the helper and Take begins first takes the work.
  std::shared_ptr<std::atomic<bool>> taken_;
  std::future<Fetched> fetched_;
};

}  // namespace tavlo::player
