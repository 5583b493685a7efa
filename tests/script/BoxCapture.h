// Records every message box shown while it lives (nothing reaches stderr).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/MessageBox.h"

namespace tavlo::testing {

// Gathers message boxes for tests: a static callback registered as the platform's box observer
// copies kind, buttons and text into a vector, which the tests read back and may clear between
// steps.
struct CapturedBox {
  platform::BoxKind kind;
  platform::BoxButtons buttons;
  std::string text;
};

class BoxCapture {
 public:
  BoxCapture() { platform::SetBoxObserver(&Observe, this); }
  ~BoxCapture() { platform::SetBoxObserver(nullptr, nullptr); }
  // The observer holds this object's address; a copy would not be registered, yet its destructor
  // would still clear the observer.
  BoxCapture(const BoxCapture&) = delete;
  BoxCapture& operator=(const BoxCapture&) = delete;

  const std::vector<CapturedBox>& Boxes() const { return boxes_; }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes_) texts.push_back(box.text);
    return texts;
  }
  void Clear() { boxes_.clear(); }

 private:
  static bool Observe(void* context, platform::BoxKind kind, platform::BoxButtons buttons,
                      std::string_view text, platform::BoxAnswer&) {
    static_cast<BoxCapture*>(context)->boxes_.push_back({kind, buttons, std::string(text)});
    return true;
  }
  std::vector<CapturedBox> boxes_;
};

}  // namespace tavlo::testing
