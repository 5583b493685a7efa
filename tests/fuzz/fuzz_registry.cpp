// Registry hive files from arbitrary bytes: every key and value reads
// without harm, a value written reads back in a later instance, and names
// that differ in a trail byte stay apart.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/FuzzSupport.h"
#include "platform/Registry.h"

namespace {

using tavlo::platform::ERegistryException;
using tavlo::platform::RootKey;
using tavlo::platform::TRegistry;

// Reads every value of the open key and walks its sub-keys (a few levels).
void ReadAll(const std::string& key, int depth, int& budget) {
  TRegistry reg;
  if (--budget < 0 || !reg.OpenKey(key, false)) return;
  for (const std::string& name : reg.GetValueNames()) {
    fuzz::Require(reg.ValueExists(name));
    try {
      (void)reg.ReadString(name);
    } catch (const ERegistryException&) {
      try {
        (void)reg.ReadInteger(name);
      } catch (const ERegistryException&) {
        std::abort();  // a value that is neither a string nor an integer
      }
    }
  }
  if (depth == 0) return;
  for (const std::string& sub : reg.GetKeyNames()) ReadAll(key + "\\" + sub, depth - 1, budget);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string hive = [] {
    tavlo::platform::SetBoxObserver(fuzz::SwallowBox, nullptr);
    const std::string config = fuzz::PrivateFile("fuzz-registry", "config");
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const std::string path = TRegistry::HiveFilePath(RootKey::CurrentUser);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    return path;
  }();
  {
    std::ofstream out(hive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  int budget = 200;
  ReadAll("", 3, budget);

  // A text of the input's first bytes that converts both ways.
  std::string text;
  for (size_t i = 0; i < std::min<size_t>(size, 20); ++i) text += "0123456789ABCDEF\\\""[data[i] % 18];
  {
    TRegistry reg;
    fuzz::Require(reg.OpenKey("\\Software\\Velmar\\TavloPlayer", true));
    reg.WriteString("Fuzz", text);
    reg.WriteInteger("Number", static_cast<int32_t>(size));
    reg.WriteString("\x83\x41", "a");
    reg.WriteString("\x83\x61", "b");
  }
  TRegistry reg;
  fuzz::Require(reg.OpenKey("software\\velmar\\tavloplayer", false));
  fuzz::Require(reg.ReadString("fuzz") == text);
  fuzz::Require(reg.ReadInteger("NUMBER") == static_cast<int32_t>(size));
  fuzz::Require(reg.ReadString("\x83\x41") == "a" && reg.ReadString("\x83\x61") == "b");
  return 0;
}
