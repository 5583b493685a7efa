// Shift-JIS (code page 932) texts. Every text inside the system is a CP932
// byte string; UTF-8 appears only at the platform edge.
#pragma once
#include <string>
#include <string_view>

namespace tavlo::platform {

// True for the first byte of a double-byte CP932 character.
constexpr bool IsLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
inline bool IsLeadByte(char c) { return IsLeadByte(static_cast<unsigned char>(c)); }

// Length in bytes of the character starting at text[pos] (1 or 2; a lead
// byte at the very end counts as a single byte).
inline size_t CharLength(std::string_view text, size_t pos) {
  return (IsLeadByte(text[pos]) && pos + 1 < text.size()) ? 2 : 1;
}

// ASCII letters in lower or upper case, character by character: the trail
// byte of a double-byte character is never folded, so "ア" (83 41) and "ヂ"
// (83 61) stay apart.
std::string AsciiLowerCase(std::string_view text);
std::string AsciiUpperCase(std::string_view text);
// Equal without regard to ASCII letter case (folded as above).
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b);
// text ends with suffix, compared as above; the suffix must begin where a
// character of text begins.
bool EndsWithIgnoringAsciiCase(std::string_view text, std::string_view suffix);

// Conversions. Bytes that do not convert are replaced ("?" or U+FFFD).
std::string Cp932ToUtf8(std::string_view cp932);
std::string Utf8ToCp932(std::string_view utf8);

// True when the text converts to UTF-8 and back unchanged: a file name that
// does not can be created but never found again under its own name.
bool RoundTripsThroughUtf8(std::string_view cp932);

// A UTF-8 source literal as CP932 bytes: Sj("スタートブック").
std::string Sj(std::string_view utf8Literal);

}  // namespace tavlo::platform
