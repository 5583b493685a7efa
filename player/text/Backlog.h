// The texts of the messages shown, newest last, as the reader reads them
// back: expanded, with their colours, bounded in number and size.
#pragma once
#include <cstddef>
#include <deque>
#include <string>

#include "platform/Colors.h"

namespace tavlo::player {

struct TBacklogEntry {
  std::string Text;  // CP932
  platform::TColor Color = 0;
};

class TBacklog {
 public:
  static constexpr size_t kMaxEntries = 256;
  static constexpr size_t kMaxTextBytes = 4096;

  // Keeps a message; the oldest goes when the log is full. A longer text is
  // cut at a character boundary.
  void Add(const std::string& text, platform::TColor color);
  void Clear() { entries_.clear(); }
  const std::deque<TBacklogEntry>& Entries() const { return entries_; }

 private:
  std::deque<TBacklogEntry> entries_;
};

}  // namespace tavlo::player
