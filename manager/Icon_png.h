// Windows icon files (.ico) to PNG, for desktop entries.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tavlo::manager {

// The largest picture of an .ico file as PNG bytes (a PNG picture inside the
// icon as it is; 1, 4, 8, 24 and 32 bits per pixel bitmaps with their masks
// converted). Nothing when the bytes are not such an icon.
std::optional<std::string> IcoToPng(std::string_view ico);

// A PNG file of 8-bit RGBA pixels (rows top down, 4 bytes a pixel).
std::string EncodePng(uint32_t width, uint32_t height, std::string_view rgba);

}  // namespace tavlo::manager
