// The count-down window: an always-on-top tool window showing a red disc
// that fills as the time of a "/TIME" option runs out.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Surface.h"
#include "player/windows/PlayerWindows.h"

namespace tavlo::player {

class TfrmTimer final : public TCountDownWindow {
 public:
  TfrmTimer();  // reads and creates its registry position values
  ~TfrmTimer() override;  // writes its position back
  TfrmTimer(const TfrmTimer&) = delete;
  TfrmTimer& operator=(const TfrmTimer&) = delete;

  // The tick counter in milliseconds; nullptr: the platform's.
  uint32_t (*TickSource)() = nullptr;

  void Start() override;
  void Stop() override;
  bool Test() override;
  void UpdateDisplay() override;
  int32_t NextRedrawIn() const override;
  void FollowMain() override;
  void Show() override;
  void Hide() override;
  bool Visible() const override;
  int32_t Left() const;
  int32_t Top() const;
  // The count-down picture (imgTimer).
  const platform::Surface& Image() const;
  bool SaveSnapshot(const std::string& utf8Path) const override;
  // How often the disc has been drawn: only when the pie changes, and the
  // first time after Start.
  int32_t DrawCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavlo::player
