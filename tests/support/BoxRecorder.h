// Records every message box shown while it lives. The boxes are neither
// shown nor logged; each takes its default answer unless the test chose
// another for its buttons. One recorder at a time.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MessageBox.h"

namespace tavlo::test {

struct RecordedBox {
  platform::BoxKind kind;
  platform::BoxButtons buttons;
  std::string text;
};

class BoxRecorder {
 public:
  BoxRecorder();
  ~BoxRecorder();
  BoxRecorder(const BoxRecorder&) = delete;
  BoxRecorder& operator=(const BoxRecorder&) = delete;

  // The answer of the boxes with these buttons from now on.
  void Answer(platform::BoxButtons buttons, platform::BoxAnswer answer) { answers_[buttons] = answer; }

  const std::vector<RecordedBox>& Boxes() const { return boxes_; }
  std::vector<std::string> Texts() const;
  std::vector<std::string> Texts(platform::BoxKind kind) const;
  std::vector<platform::BoxKind> Kinds() const;
  bool Shown(std::string_view text) const;
  void Clear() { boxes_.clear(); }

 private:
  static bool Observe(void* context, platform::BoxKind kind, platform::BoxButtons buttons,
                      std::string_view text, platform::BoxAnswer& answer);

  std::vector<RecordedBox> boxes_;
  std::map<platform::BoxButtons, platform::BoxAnswer> answers_;
};

}  // namespace tavlo::test
