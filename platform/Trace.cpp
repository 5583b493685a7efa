/*
 * Writes trace events to one process-wide stdio stream, where a null handle means tracing is off.
 * Open replaces the stream, Event escapes its fields and joins them into one flushed line, and
 * Close drops the handle.
 */
#include "platform/Trace.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/Cp932.h"

namespace tavlo::platform {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::unique_ptr<std::FILE, FileCloser>& File() {
  static std::unique_ptr<std::FILE, FileCloser> file;
  return file;
}

}  // namespace

bool Trace::Open(const std::string& utf8Path) {
  // The old file closes first, so a failed open leaves tracing off.
  File().reset();
  if (utf8Path.empty()) return true;
  File().reset(std::fopen(utf8Path.c_str(), "wb"));
  return File() != nullptr;
}

void Trace::OpenFromEnvironment() {
  if (File()) return;
  if (const char* path = std::getenv("TAVLO_TRACE"); path && *path) Open(path);
}

bool Trace::Enabled() { return File() != nullptr; }

std::string Trace::EscapeField(std::string_view cp932) {
  const std::string utf8 = Cp932ToUtf8(cp932);
  std::string out;
  out.reserve(utf8.size());
  for (const char c : utf8) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\\': out += "\\\\"; break;
      default:
        // Bytes of multi-byte UTF-8 characters are 0x80 or above; the cast keeps a signed char
        // from counting them as below 0x20. Byte 0x1B becomes \x1B.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(c));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out;
}

void Trace::Event(std::initializer_list<std::string_view> fields) {
  std::FILE* f = File().get();
  if (!f) return;
  std::string line;
  bool first = true;
  for (const auto field : fields) {
    if (!first) line += '\t';
    line += EscapeField(field);
    first = false;
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), f);
  // Flushed per event, so lines written before a crash still reach the file.
  std::fflush(f);
}

void Trace::Close() { File().reset(); }

}  // namespace tavlo::platform
