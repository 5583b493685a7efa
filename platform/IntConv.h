// Whole-number conversions with the semantics titles were written for.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavlo::platform {

// Raised by the strict conversions; what() is the CP932 message shown to
// the user, e.g. "'x' is not a valid integer value".
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised when a file or folder cannot be read, written or made.
class EInOutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses an optional sign and a decimal number, or a hexadecimal number
// after "$", "0x" or "0X"; leading spaces are skipped. Values outside
// 32 bits and any other text fail. Returns false on failure.
bool TryStrToInt(std::string_view text, int32_t& value);

// Strict: throws EConvertError naming the text.
int32_t StrToInt(std::string_view text);

// Lenient: the default for anything that does not convert.
int32_t StrToIntDef(std::string_view text, int32_t defaultValue);

// Decimal text form.
std::string IntToStr(int64_t value);

}  // namespace tavlo::platform
