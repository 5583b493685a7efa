// The trace for title authors (--trace FILE or TAVLO_TRACE=FILE): one UTF-8
// line per event, fields separated by a tab; control characters inside a
// field are written as \n, \r, \t and a backslash as \\.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

namespace tavlo::platform {

class Trace {
 public:
  // Opens (truncates) the trace file; an empty path closes it. Answers false
  // when the file cannot be written.
  static bool Open(const std::string& utf8Path);
  // Opens TAVLO_TRACE when it is set and no trace is open yet.
  static void OpenFromEnvironment();
  static bool Enabled();
  // Fields are CP932 texts except the first (an ASCII event name).
  static void Event(std::initializer_list<std::string_view> fields);
  // Escaping of one field (CP932 in, UTF-8 out).
  static std::string EscapeField(std::string_view cp932);
  static void Close();
};

}  // namespace tavlo::platform
