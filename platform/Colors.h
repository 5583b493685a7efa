// Colour values as scripts write them: a name of the standard colour table
// ("clSilver") or a whole number. A colour value is 0x00BBGGRR, or a system
// colour code (0x80000000 + index) that ColorToRGB resolves.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tavlo::platform {

using TColor = int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clSystemColor = static_cast<TColor>(0x80000000u);
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;

// Name lookup without regard to case. False when the name is not in the table.
bool IdentToColor(std::string_view name, TColor& color);
// Name of a colour in the table, or false.
bool ColorToIdent(TColor color, std::string& name);

// A name from the table or a whole number (strict: throws EConvertError).
TColor StringToColor(std::string_view text);
// The table's name when there is one, otherwise "0x" and eight hex digits.
std::string ColorToString(TColor color);

// System colours resolved to 0x00BBGGRR; other values pass unchanged.
uint32_t ColorToRGB(TColor color);

// 0x00BBGGRR <-> canvas pixel 0x00RRGGBB.
constexpr uint32_t ColorToPixel(uint32_t bgr) {
  return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}
constexpr uint32_t PixelToColor(uint32_t rgb) { return ColorToPixel(rgb); }

}  // namespace tavlo::platform
