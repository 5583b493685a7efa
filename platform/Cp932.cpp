/*
 * Converts texts between CP932 and UTF-8 through iconv, and compares and folds CP932 texts without
 * mistaking the second byte of a character for a letter. Pure ASCII is returned as it is; other
 * text goes through Convert, which replaces what iconv refuses and carries on. The iconv
 * descriptors are kept per thread, so conversions need no lock. The comparing functions walk a
 * text from its start by CharLength, since a byte alone does not tell whether it is a trail byte.
 */
#include "platform/Cp932.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavlo::platform {
namespace {

const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

// The descriptors of one thread, one per direction, opened on first use:
// opening one costs more than converting most texts.
class Descriptors {
 public:
  Descriptors() = default;
  // A copy would close the same descriptors a second time.
  Descriptors(const Descriptors&) = delete;
  Descriptors& operator=(const Descriptors&) = delete;
  ~Descriptors() {
    for (const Entry& entry : entries_)
      if (entry.cd != kNoDescriptor) iconv_close(entry.cd);
  }

  // In its initial shift state; kNoDescriptor when iconv has no such
  // conversion.
  iconv_t For(const char* to, const char* from) {
    for (const Entry& entry : entries_) {
      if (entry.to != to || entry.from != from) continue;
      // Drops any state the previous text left behind, so each conversion starts afresh.
      if (entry.cd != kNoDescriptor) iconv(entry.cd, nullptr, nullptr, nullptr, nullptr);
      return entry.cd;
    }
    // A failed opening is stored as well and is not tried again on this thread.
    entries_.push_back({to, from, iconv_open(to, from)});
    return entries_.back().cd;
  }

 private:
  struct Entry {
    std::string to, from;
    iconv_t cd;
  };
  std::vector<Entry> entries_;
};

std::string Convert(const char* to, const char* from, std::string_view in, std::string_view replacement) {
  thread_local Descriptors descriptors;
  const iconv_t cd = descriptors.For(to, from);
  // Without a converter the bytes pass through unchanged.
  if (cd == kNoDescriptor) return std::string(in);
  std::string out;
  out.reserve(in.size() * 3 / 2 + 4);
  char buf[1024];
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  while (srcLeft > 0) {
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    // Comes before the error test, because iconv may have converted part of the text before it
    // stopped.
    out.append(buf, dst - buf);
    if (rc == static_cast<size_t>(-1)) {
      // The buffer was merely full; src has moved on, and the next round continues there.
      if (errno == E2BIG) continue;
      // Invalid or incomplete sequence: replace one byte and go on.
      out.append(replacement);
      ++src;
      --srcLeft;
    }
  }
  char* dst = buf;
  size_t dstLeft = sizeof buf;
  // Writes out whatever the converter still holds at the end of the text.
  iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  out.append(buf, dst - buf);
  return out;
}

}  // namespace

namespace {

template <char From, char To>
std::string FoldAscii(std::string_view text) {
  std::string out(text);
  // Stepping by whole characters passes over trail bytes, and lead bytes lie outside the letter
  // ranges.
  for (size_t i = 0; i < out.size(); i += CharLength(out, i))
    if (out[i] >= From && out[i] <= From + 25) out[i] = static_cast<char>(out[i] - From + To);
  return out;
}

}  // namespace

std::string AsciiLowerCase(std::string_view text) { return FoldAscii<'A', 'a'>(text); }
std::string AsciiUpperCase(std::string_view text) { return FoldAscii<'a', 'A'>(text); }

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  // Bytes equal up to case keep the character boundaries of both texts the
  // same, so a's boundaries serve for b.
  for (size_t i = 0; i < a.size();) {
    const size_t length = CharLength(a, i);
    if (length == 2) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
    } else if (lower(a[i]) != lower(b[i])) {
      return false;
    }
    i += length;
  }
  return true;
}

bool EndsWithIgnoringAsciiCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const size_t at = text.size() - suffix.size();
  // Finds whether a character begins at the suffix. For the text 83 41 and the suffix "a", at is 1
  // but i goes from 0 to 2, so the answer is false although 41 is "A".
  size_t i = 0;
  while (i < at) i += CharLength(text, i);
  return i == at && SameIgnoringAsciiCase(text.substr(at), suffix);
}

std::string Cp932ToUtf8(std::string_view cp932) {
  bool ascii = true;
  for (unsigned char c : cp932) ascii = ascii && c < 0x80;
  if (ascii) return std::string(cp932);
  return Convert("UTF-8", "CP932", cp932, "\xEF\xBF\xBD");
}

std::string Utf8ToCp932(std::string_view utf8) {
  bool ascii = true;
  for (unsigned char c : utf8) ascii = ascii && c < 0x80;
  if (ascii) return std::string(utf8);
  return Convert("CP932", "UTF-8", utf8, "?");
}

// A byte that does not convert turns into U+FFFD and comes back as something else, so the
// comparison fails.
bool RoundTripsThroughUtf8(std::string_view cp932) { return Utf8ToCp932(Cp932ToUtf8(cp932)) == cp932; }

std::string Sj(std::string_view utf8Literal) { return Utf8ToCp932(utf8Literal); }

}  // namespace tavlo::platform
