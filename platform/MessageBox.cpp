/*
 * Settles every message box in one function: an installed observer may decide the answer;
 * otherwise the backend shows the box, or, in unattended mode or without a backend, the text goes
 * to stderr and the default answer stands. Whichever way it went, the outcome is then traced.
 * Mode, backend and observer live in one process-wide state that the setters change and MessageBox
 * reads.
 */
#include "platform/MessageBox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Cp932.h"
#include "platform/Trace.h"

namespace tavlo::platform {
namespace {

struct BoxState {
  int unattended = -1;  // -1: not yet read from the environment
  MessageBoxBackend* backend = nullptr;
  BoxObserver observer = nullptr;
  void* observerContext = nullptr;
};

// Built on the first call, so a setter may already run while other static objects are being
// initialised.
BoxState& State() {
  static BoxState state;
  return state;
}

}  // namespace

const char* BoxKindName(BoxKind kind) {
  switch (kind) {
    case BoxKind::Warning: return "warning";
    case BoxKind::Error: return "error";
    case BoxKind::Info: return "info";
    case BoxKind::Question: return "question";
  }
  return "info";
}

const char* BoxAnswerName(BoxAnswer answer) {
  switch (answer) {
    case BoxAnswer::Ok: return "OK";
    case BoxAnswer::Abort: return "Abort";
    case BoxAnswer::Ignore: return "Ignore";
    case BoxAnswer::Yes: return "Yes";
    case BoxAnswer::No: return "No";
  }
  return "OK";
}

BoxAnswer DefaultAnswer(BoxButtons buttons) {
  switch (buttons) {
    case BoxButtons::Ok: return BoxAnswer::Ok;
    case BoxButtons::AbortIgnore: return BoxAnswer::Ignore;
    case BoxButtons::YesNo: return BoxAnswer::Yes;
  }
  return BoxAnswer::Ok;
}

bool Unattended() {
  auto& state = State();
  // The environment is read at most once. An earlier SetUnattended leaves no -1 here, so the
  // variable is then ignored.
  if (state.unattended < 0) {
    const char* env = std::getenv("TAVLO_UNATTENDED");
    state.unattended = (env && std::strcmp(env, "1") == 0) ? 1 : 0;
  }
  return state.unattended == 1;
}

void SetUnattended(bool on) { State().unattended = on ? 1 : 0; }

BoxAnswer MessageBox(BoxKind kind, BoxButtons buttons, std::string_view text,
                     std::string_view caption) {
  auto& state = State();
  BoxAnswer answer = DefaultAnswer(buttons);
  bool decided = false;
  // True from the observer skips both the backend and stderr; the trace event below is still
  // written.
  if (state.observer) decided = state.observer(state.observerContext, kind, buttons, text, answer);
  if (!decided) {
    if (Unattended() || !state.backend) {
      std::fprintf(stderr, "[%s] %s\n", BoxKindName(kind), Cp932ToUtf8(text).c_str());
      std::fflush(stderr);
    } else {
      answer = state.backend->Show(kind, buttons, text, caption);
    }
  }
  Trace::Event({"BOX", BoxKindName(kind), text, BoxAnswerName(answer)});
  return answer;
}

void SetMessageBoxBackend(MessageBoxBackend* backend) { State().backend = backend; }

void SetBoxObserver(BoxObserver observer, void* context) {
  State().observer = observer;
  State().observerContext = context;
}

}  // namespace tavlo::platform
