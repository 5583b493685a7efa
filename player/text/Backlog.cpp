/*
 * Stores shown messages, cutting each after the last whole character ending within 4096 bytes and
 * dropping the oldest entry at 256.
 */
#include "player/text/Backlog.h"

#include "platform/Cp932.h"

namespace tavlo::player {

void TBacklog::Add(const std::string& text, platform::TColor color) {
  size_t end = 0;
  while (end < text.size()) {
    const size_t next = end + platform::CharLength(text, end);
    if (next > kMaxTextBytes) break;
    end = next;
  }
  if (entries_.size() >= kMaxEntries) entries_.pop_front();
  entries_.push_back({text.substr(0, end), color});
}

}  // namespace tavlo::player
