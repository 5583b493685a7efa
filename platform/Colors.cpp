/*
 * Translates colour values to and from their names and resolves system colours to plain ones. One
 * table, kColors, serves both directions: text is looked up there first and read as a number if no
 * name fits, and a value without a name is written in hex. System colours stay codes throughout
 * that, and ColorToRGB alone turns them into a colour, by their index in kSystemRGB. The tables
 * are constant, so no call depends on an earlier one.
 */
#include "platform/Colors.h"

#include <cstdio>

#include "platform/Cp932.h"
#include "platform/IntConv.h"

namespace tavlo::platform {
namespace {

struct NamedColor {
  TColor color;
  const char* name;
};

constexpr TColor Sys(int index) { return clSystemColor | index; }

constexpr NamedColor kColors[] = {
    {0x000000, "clBlack"},      {0x000080, "clMaroon"},     {0x008000, "clGreen"},
    {0x008080, "clOlive"},      {0x800000, "clNavy"},       {0x800080, "clPurple"},
    {0x808000, "clTeal"},       {0x808080, "clGray"},       {0xC0C0C0, "clSilver"},
    {0x0000FF, "clRed"},        {0x00FF00, "clLime"},       {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},       {0xFF00FF, "clFuchsia"},    {0xFFFF00, "clAqua"},
    {0xFFFFFF, "clWhite"},      {0xC0DCC0, "clMoneyGreen"}, {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},      {0xA4A0A0, "clMedGray"},
    {Sys(0), "clScrollBar"},    {Sys(1), "clBackground"},   {Sys(2), "clActiveCaption"},
    {Sys(3), "clInactiveCaption"}, {Sys(4), "clMenu"},      {Sys(5), "clWindow"},
    {Sys(6), "clWindowFrame"},  {Sys(7), "clMenuText"},     {Sys(8), "clWindowText"},
    {Sys(9), "clCaptionText"},  {Sys(10), "clActiveBorder"}, {Sys(11), "clInactiveBorder"},
    {Sys(12), "clAppWorkSpace"}, {Sys(13), "clHighlight"},  {Sys(14), "clHighlightText"},
    {Sys(15), "clBtnFace"},     {Sys(16), "clBtnShadow"},   {Sys(17), "clGrayText"},
    {Sys(18), "clBtnText"},     {Sys(19), "clInactiveCaptionText"}, {Sys(20), "clBtnHighlight"},
    {Sys(21), "cl3DDkShadow"},  {Sys(22), "cl3DLight"},     {Sys(23), "clInfoText"},
    {Sys(24), "clInfoBk"},      {clNone, "clNone"},         {clDefault, "clDefault"},
};

// The classic desktop scheme, as 0x00BBGGRR, indexed by system colour.
constexpr uint32_t kSystemRGB[] = {
    0xC8C8C8, 0x808000, 0x800000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000000, 0x000000,
    0x000000, 0xFFFFFF, 0xC0C0C0, 0xC0C0C0, 0x808080, 0x800000, 0xFFFFFF, 0xC0C0C0,
    0x808080, 0x808080, 0x000000, 0xC0C0C0, 0xFFFFFF, 0x000000, 0xC0C0C0, 0x000000,
    0xE1FFFF,
};

}  // namespace

bool IdentToColor(std::string_view name, TColor& color) {
  for (const auto& entry : kColors) {
    if (SameIgnoringAsciiCase(name, entry.name)) {
      color = entry.color;
      return true;
    }
  }
  return false;
}

bool ColorToIdent(TColor color, std::string& name) {
  // Compares the code, not the colour shown: clBtnFace keeps its own name although it resolves to
  // the same 0xC0C0C0 as clSilver.
  for (const auto& entry : kColors) {
    if (entry.color == color) {
      name = entry.name;
      return true;
    }
  }
  return false;
}

TColor StringToColor(std::string_view text) {
  TColor color;
  // A name wins over a number; other text goes to StrToInt, whose error passes on to the caller.
  if (IdentToColor(text, color)) return color;
  return StrToInt(text);
}

std::string ColorToString(TColor color) {
  std::string name;
  if (ColorToIdent(color, name)) return name;
  char buf[16];
  // Eight digits with leading zeros, so 0x123456 gives "0x00123456"; with the end mark that is 11
  // of the 16 bytes.
  std::snprintf(buf, sizeof buf, "0x%.8X", static_cast<uint32_t>(color));
  return buf;
}

uint32_t ColorToRGB(TColor color) {
  const uint32_t bits = static_cast<uint32_t>(color);
  if (bits & 0x80000000u) {
    // The low byte is the index: 0x8000000F picks entry 15. An index past the table gives black.
    const uint32_t index = bits & 0xFF;
    return index < std::size(kSystemRGB) ? kSystemRGB[index] : 0;
  }
  // The top byte is cut off, so clNone comes out as 0xFFFFFF and clDefault as 0.
  return bits & 0x00FFFFFFu;
}

}  // namespace tavlo::platform
