// Links the whole engine library with only the libraries it names itself:
// a call from the engine into the windows or Qt left in it breaks the build
// here. Not run.
#include "player/engine/Main.h"

int main() {
  tavlo::player::TfrmMain engine({}, {});
  return engine.EndReason().empty() ? 0 : 1;
}
