// The count-down window: an always-on-top tool window showing a red disc
// that fills as the time of a "/TIME" option runs out.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Surface.h"

namespace tavlo::player {

class TfrmTimer {
 public:
  TfrmTimer();  // reads and creates its registry position values
  ~TfrmTimer();  // writes its position back
  TfrmTimer(const TfrmTimer&) = delete;
  TfrmTimer& operator=(const TfrmTimer&) = delete;

  uint32_t StartTime = 0;
  int32_t Duration = 1;  // seconds
  bool Running = false;
  bool Expired = false;
  int32_t RelativeToMainX = 0;
  int32_t RelativeToMainY = 0;
  int32_t MainLeft = 0;
  int32_t MainTop = 0;
  bool Positioning = false;
  // The tick counter in milliseconds; nullptr: the platform's.
  uint32_t (*TickSource)() = nullptr;

  void Start();
  void Stop();
  bool Test();
  void UpdateDisplay();
  // Milliseconds until UpdateDisplay would draw a different disc or Test
  // would find the time over, whichever comes first; 0 when the disc shown
  // is not the current one; -1 when no count-down runs.
  int32_t NextRedrawIn() const;
  void FollowMain();
  void Show();
  void Hide();
  bool Visible() const;
  int32_t Left() const;
  int32_t Top() const;
  // The count-down picture (imgTimer).
  const platform::Surface& Image() const;
  bool SaveSnapshot(const std::string& utf8Path) const;
  // How often the disc has been drawn: only when the pie changes, and the
  // first time after Start.
  int32_t DrawCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavlo::player
