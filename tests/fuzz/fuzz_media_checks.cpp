// The structure checks of music and sound files from arbitrary bytes: what
// the first bytes say, the MIDI data of a RIFF "RMID" file and the check of
// Standard MIDI data answer without reading outside the file, and the
// same each time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/fuzz/FuzzSupport.h"
#include "platform/media/MidiFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavlo::platform;
  // A copy of its own size, so that a read past the end is caught.
  const std::string copy(reinterpret_cast<const char*>(data), size);
  const std::string_view bytes(copy);
  const MediaContent kind = SniffMediaContent(bytes);
  fuzz::Require(kind == SniffMediaContent(bytes));
  const std::string_view payload = MidiPayload(bytes);
  fuzz::Require(payload.empty() || (payload.data() >= bytes.data() &&
                                    payload.data() + payload.size() <= bytes.data() + bytes.size()));
  const auto verdict = CheckStandardMidi(payload);
  fuzz::Require(verdict == CheckStandardMidi(payload));
  (void)CheckStandardMidi(bytes);
  return 0;
}
