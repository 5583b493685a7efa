#include "player/engine/OpeningPrefetch.h"

#include <system_error>

#include "player/resources/ca_ctrl.h"
#include "player/script/Tvs_ctrl.h"

namespace tavlo::player {
namespace {

// The longest script read for the look: a title with a longer one is not
// read twice at once, and its opening picture is loaded at its step.
constexpr size_t kLookedScriptBytes = size_t{4} << 20;

}  // namespace

std::unique_ptr<TOpeningPrefetch> TOpeningPrefetch::Start(Work work) {
  std::unique_ptr<TOpeningPrefetch> prefetch(new TOpeningPrefetch);
  auto taken = std::make_shared<std::atomic<bool>>(false);
  try {
    prefetch->fetched_ = std::async(std::launch::async, [work = std::move(work), taken]() -> Fetched {
      if (taken->exchange(true)) return {};  // the start-up came first
      return work();
    });
  } catch (const std::system_error&) {
    return nullptr;
  }
  prefetch->taken_ = std::move(taken);
  return prefetch;
}

std::unique_ptr<TOpeningPrefetch> TOpeningPrefetch::ForTitle(std::string titlePath) {
  return Start([titlePath = std::move(titlePath)]() {
    Fetched fetched;
    fetched.titlePath = titlePath;
    std::function<bool(platform::TBitmap&)> load;
    {
      TTavloFileCtrl document;
      document.SetReportErrors(false);
      TTavloAccessControl access;
      access.SetReportErrors(false);
      access.SetScriptLimit(kLookedScriptBytes);
      access.Document = &document;
      if (!access.Open(titlePath)) return fetched;
      fetched.name = document.ReadHeadValue("Tavlo", "Opening", "Default");
      load = access.QuietBitmapLoader(fetched.name);
      // The script's second copy goes before the picture comes.
    }
    platform::TBitmap picture;
    if (load && load(picture)) fetched.picture = std::move(picture);
    return fetched;
  });
}

std::unique_ptr<TOpeningPrefetch> TOpeningPrefetch::ForPicture(std::string titlePath, std::string name,
                                                               std::function<bool(platform::TBitmap&)> load) {
  return Start([titlePath = std::move(titlePath), name = std::move(name), load = std::move(load)]() {
    Fetched fetched{titlePath, name, std::nullopt};
    platform::TBitmap picture;
    if (load(picture)) fetched.picture = std::move(picture);
    return fetched;
  });
}

TOpeningPrefetch::~TOpeningPrefetch() {
  if (taken_) taken_->store(true);
}

std::optional<platform::TBitmap> TOpeningPrefetch::Take(std::string_view titlePath, std::string_view name) {
  if (!taken_ || !taken_->exchange(true) || !fetched_.valid()) return std::nullopt;
  try {
    Fetched fetched = fetched_.get();
    if (fetched.titlePath == titlePath && fetched.name == name) return std::move(fetched.picture);
  } catch (const std::exception&) {
    // Out of memory on the helper, say: the caller loads the picture.
  }
  return std::nullopt;
}

}  // namespace tavlo::player
