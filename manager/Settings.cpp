/*
 * Keeps the manager's bounds, category, closing flag and program path under one key of the current
 * user's registry. Loading is forgiving: a value that is absent or of another type is replaced by
 * a default. Saving reports failure through an exception and leaves the program path alone, which
 * has a writer of its own.
 */
#include "manager/Settings.h"

#include "platform/Registry.h"

namespace tavlo::manager {
namespace {

using platform::ERegistryException;
using platform::RootKey;
using platform::TRegistry;

// ValueExists is asked first so that a missing value takes the fallback; the catch covers one that
// exists but cannot be read as an integer.
int32_t ReadIntegerOr(const TRegistry& key, std::string_view name, int32_t fallback) {
  if (!key.ValueExists(name)) return fallback;
  try {
    return key.ReadInteger(name);
  } catch (const ERegistryException&) {
    return fallback;
  }
}

std::string ReadStringOr(const TRegistry& key, std::string_view name, std::string_view fallback) {
  if (!key.ValueExists(name)) return std::string(fallback);
  try {
    return key.ReadString(name);
  } catch (const ERegistryException&) {
    return std::string(fallback);
  }
}

void OpenOrThrow(TRegistry& key) {
  if (!key.OpenKey(kManagerKey, true)) throw ERegistryException("cannot open the manager's registry key");
}

}  // namespace

void TManagerSettings::Load(std::string_view programPath) {
  TRegistry key(RootKey::CurrentUser);
  // When the key can be neither opened nor created, only ExePath is set; the other fields keep
  // what they held before the call.
  if (!key.OpenKey(kManagerKey, true)) {
    ExePath = std::string(programPath);
    return;
  }
  Version = ReadIntegerOr(key, "Version", 0);
  Left = ReadIntegerOr(key, "Left", 0);
  Top = ReadIntegerOr(key, "Top", 0);
  Width = ReadIntegerOr(key, "Width", 600);
  Height = ReadIntegerOr(key, "Height", 400);
  if (key.ValueExists("ExePath")) {
    ExePath = ReadStringOr(key, "ExePath", programPath);
  } else {
    ExePath = std::string(programPath);
    try {
      key.WriteString("ExePath", ExePath);
    } catch (const ERegistryException&) {
      // Written again at the next start.
    }
  }
  Category = ReadStringOr(key, "Category", "Tavlos");
  StartingClose = ReadIntegerOr(key, "StartingClose", 1) != 0;
  key.CloseKey();
}

void TManagerSettings::Save() const {
  TRegistry key(RootKey::CurrentUser);
  OpenOrThrow(key);
  // Stamps the constant rather than the Version member, so the number Load read stays unchanged in
  // memory.
  key.WriteInteger("Version", kManagerVersion);
  key.WriteInteger("Left", Left);
  key.WriteInteger("Top", Top);
  key.WriteInteger("Width", Width);
  key.WriteInteger("Height", Height);
  key.WriteString("Category", Category);
  key.WriteInteger("StartingClose", StartingClose ? 1 : 0);
  key.CloseKey();
}

void TManagerSettings::WriteExePath(std::string_view programPath) {
  TRegistry key(RootKey::CurrentUser);
  OpenOrThrow(key);
  key.WriteString("ExePath", programPath);
  key.CloseKey();
}

}  // namespace tavlo::manager
