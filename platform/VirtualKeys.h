// The key codes the windows hand to the player (Windows virtual-key codes;
// letters and digits are their upper-case ASCII codes).
#pragma once

namespace tavlo::platform {

constexpr int kKeyBackspace = 8;
constexpr int kKeyTab = 9;
constexpr int kKeyReturn = 13;
constexpr int kKeyShift = 16;
constexpr int kKeyControl = 17;
constexpr int kKeyAlt = 18;
constexpr int kKeyEscape = 27;
constexpr int kKeySpace = 32;
constexpr int kKeyPageUp = 33;
constexpr int kKeyPageDown = 34;
constexpr int kKeyEnd = 35;
constexpr int kKeyHome = 36;
constexpr int kKeyLeft = 37;
constexpr int kKeyUp = 38;
constexpr int kKeyRight = 39;
constexpr int kKeyDown = 40;
constexpr int kKeyInsert = 45;
constexpr int kKeyDelete = 46;
constexpr int kKeyA = 'A';
constexpr int kKeyF1 = 112;  // F1 to F12 follow one another
constexpr int kKeyF2 = kKeyF1 + 1;
constexpr int kKeyF5 = kKeyF1 + 4;
constexpr int kKeyF9 = kKeyF1 + 8;
constexpr int kKeyF12 = kKeyF1 + 11;

}  // namespace tavlo::platform
