// The manager's own settings in the registry.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tavlo::manager {

inline constexpr std::string_view kManagerKey = "\\Software\\Velmar\\TavloManager";
inline constexpr int32_t kManagerVersion = 104;

struct TManagerSettings {
  int32_t Version = 0;
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 600;
  int32_t Height = 400;
  std::string ExePath;
  std::string Category = "Tavlos";
  bool StartingClose = true;

  // Reads the key, creating it when missing; an absent "ExePath" is written
  // as programPath at once. Values of the wrong type count as absent.
  void Load(std::string_view programPath);
  // Writes "Version" = 104, the bounds, "Category" and "StartingClose".
  // Throws platform::ERegistryException when the key cannot be written.
  void Save() const;
  // Writes "ExePath".
  static void WriteExePath(std::string_view programPath);
};

}  // namespace tavlo::manager
