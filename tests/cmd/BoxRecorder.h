// Collects the texts of every message box shown while it lives.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/MessageBox.h"

namespace tavlo::testing {

// Registers its own address as the observer's context, hence no copying. The destructor clears the
// observer instead of restoring an earlier one, so recorders must not be nested.
class BoxRecorder {
 public:
  BoxRecorder() { platform::SetBoxObserver(&BoxRecorder::Observe, this); }
  ~BoxRecorder() { platform::SetBoxObserver(nullptr, nullptr); }
  BoxRecorder(const BoxRecorder&) = delete;
  BoxRecorder& operator=(const BoxRecorder&) = delete;

  const std::vector<std::string>& Texts() const { return texts_; }
  const std::vector<platform::BoxKind>& Kinds() const { return kinds_; }

 private:
  static bool Observe(void* context, platform::BoxKind kind, platform::BoxButtons,
                      std::string_view text, platform::BoxAnswer&) {
    auto* self = static_cast<BoxRecorder*>(context);
    // Text and kind are appended together, so one index addresses the same box in both lists.
    self->texts_.emplace_back(text);
    self->kinds_.push_back(kind);
    return false;
  }

  std::vector<std::string> texts_;
  std::vector<platform::BoxKind> kinds_;
};

}  // namespace tavlo::testing
