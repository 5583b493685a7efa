/*
 * Collects message boxes through a static observer that the constructor registers with this object
 * as its context. Observe appends each box to boxes_ and fills in the answer, and the query
 * methods read that list back in the order the boxes came. The destructor unregisters the
 * observer, so none is left pointing at a dead recorder.
 */
#include "tests/support/BoxRecorder.h"

namespace tavlo::test {

BoxRecorder::BoxRecorder() { platform::SetBoxObserver(&BoxRecorder::Observe, this); }

BoxRecorder::~BoxRecorder() { platform::SetBoxObserver(nullptr, nullptr); }

std::vector<std::string> BoxRecorder::Texts() const {
  std::vector<std::string> texts;
  for (const auto& box : boxes_) texts.push_back(box.text);
  return texts;
}

std::vector<std::string> BoxRecorder::Texts(platform::BoxKind kind) const {
  std::vector<std::string> texts;
  for (const auto& box : boxes_)
    if (box.kind == kind) texts.push_back(box.text);
  return texts;
}

std::vector<platform::BoxKind> BoxRecorder::Kinds() const {
  std::vector<platform::BoxKind> kinds;
  for (const auto& box : boxes_) kinds.push_back(box.kind);
  return kinds;
}

bool BoxRecorder::Shown(std::string_view text) const {
  for (const auto& box : boxes_)
    if (box.text == text) return true;
  return false;
}

bool BoxRecorder::Observe(void* context, platform::BoxKind kind, platform::BoxButtons buttons,
                          std::string_view text, platform::BoxAnswer& answer) {
  auto& self = *static_cast<BoxRecorder*>(context);
  // The text is copied into a string, since the view need not outlive the call.
  self.boxes_.push_back({kind, buttons, std::string(text)});
  // Without a chosen answer for these buttons, the value the caller put in answer stands.
  if (const auto chosen = self.answers_.find(buttons); chosen != self.answers_.end()) answer = chosen->second;
  return true;
}

}  // namespace tavlo::test
