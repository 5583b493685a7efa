// A file-backed registry: hives of keys with typed values, kept as readable
// text files under $XDG_CONFIG_HOME/tavlo/registry/ (default ~/.config).
// Key paths and names are CP932 texts with "\" separators, compared without
// regard to ASCII case; a leading "\" is ignored.
#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavlo::platform {

enum class RootKey { CurrentUser, ClassesRoot, LocalMachine, CurrentConfig };

// Raised when a value is read that is absent or of another type.
class ERegistryException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TRegistry {
 public:
  explicit TRegistry(RootKey root = RootKey::CurrentUser);
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  // Opens a key; with canCreate the key and its parents are created.
  bool OpenKey(std::string_view key, bool canCreate);
  bool OpenKeyReadOnly(std::string_view key) { return OpenKey(key, false); }
  void CloseKey();  // writes pending changes
  bool KeyExists(std::string_view key) const;
  bool DeleteKey(std::string_view key);  // with its sub-keys

  bool ValueExists(std::string_view name) const;
  bool DeleteValue(std::string_view name);
  std::vector<std::string> GetValueNames() const;
  std::vector<std::string> GetKeyNames() const;  // sub-keys of the open key

  // ReadInteger throws ERegistryException for an absent value or a string;
  // ReadString answers "" for an absent value and throws for an integer.
  int32_t ReadInteger(std::string_view name) const;
  std::string ReadString(std::string_view name) const;
  // Writes go to the hive file at once (at the end of a batch); they throw
  // ERegistryException when no key is open or the file cannot be written.
  void WriteInteger(std::string_view name, int32_t value);
  void WriteString(std::string_view name, std::string_view value);

  // The hive file (for tests and the README).
  static std::string HiveFilePath(RootKey root);

  // While a batch lasts, the registry reads the hive file once and works on
  // that copy; the batch's end writes the file once when anything changed,
  // leaving it as the single writes would have. End throws
  // ERegistryException when the file cannot be written; a batch left
  // without End (by an exception, say) still writes, dropping a failure.
  // A batch inside another is part of the outer one.
  class Batch {
   public:
    explicit Batch(TRegistry& registry);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    void End();

   private:
    TRegistry* registry_;  // nullptr: nothing of its own to write
  };

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavlo::platform
