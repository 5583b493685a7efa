/*
 * Keeps registry-like trees of keys and typed values in one text file per root. Outside a batch
 * each operation loads the whole hive, works on that copy and, if it changed something, writes the
 * whole file back. A Batch loads the hive once and lets operations on that TRegistry share it in
 * memory, then writes at most once at its end. Keys form a flat list of full paths, so nesting
 * exists only in the path text. Values are reached through the key chosen by OpenKey, and names
 * are compared without regard to ASCII case.
 */
#include "platform/Registry.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/Cp932.h"
#include "platform/FileSystem.h"

// Hive file format (UTF-8 text, one hive per file):
//   [Software\Velmar\TavloPlayer]
//   "DefaultFont"="..."            strings, with \" and \\ escaped
//   "Version"=dword:000007da       integers, 32-bit hexadecimal
namespace tavlo::platform {
namespace {

// "\A\\B\" -> "A\B".
std::string NormalizeKey(std::string_view key) {
  std::string out;
  for (const char c : key) {
    if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

// isInteger tells which of text and number counts; the other keeps its default.
struct Value {
  std::string name;
  bool isInteger = false;
  std::string text;
  int32_t number = 0;
};

struct Key {
  std::string path;  // CP932, normalised
  std::vector<Value> values;
};

struct Hive {
  std::vector<Key> keys;

  // The pointer leads into the keys vector and is valid only until a key is added or removed.
  Key* Find(std::string_view path) {
    for (auto& k : keys)
      if (SameIgnoringAsciiCase(k.path, path)) return &k;
    return nullptr;
  }
  Key& Create(const std::string& path) {
    // Parents first, so that listing sub-keys sees every level.
    size_t pos = 0;
    // For "A\B\C" this adds "A" and then "A\B" where they are missing; the full path follows
    // below. The returned reference holds until the next key is added.
    while ((pos = path.find('\\', pos)) != std::string::npos) {
      const std::string parent = path.substr(0, pos);
      if (!Find(parent)) keys.push_back({parent, {}});
      ++pos;
    }
    if (Key* k = Find(path)) return *k;
    keys.push_back({path, {}});
    return keys.back();
  }
};

// Works on UTF-8, where a quote or backslash byte is never part of a longer character; in CP932 a
// backslash byte can be the second half of one. Line breaks are escaped because LoadHive splits
// the file at them before it looks at quotes.
std::string EscapeString(std::string_view utf8) {
  std::string out;
  for (const char c : utf8) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (c == '\r') {
      out += "\\r";
      continue;
    }
    out += c;
  }
  return out;
}

// Parses a quoted string starting at s[pos] == '"'; pos ends after it.
bool ParseQuoted(const std::string& s, size_t& pos, std::string& out) {
  if (pos >= s.size() || s[pos] != '"') return false;
  ++pos;
  out.clear();
  while (pos < s.size()) {
    char c = s[pos++];
    if (c == '"') return true;
    // Undoes EscapeString: "\n" and "\r" become line breaks, and any other escaped character
    // stands for itself.
    if (c == '\\' && pos < s.size()) {
      c = s[pos++];
      if (c == 'n') c = '\n';
      else if (c == 'r') c = '\r';
    }
    out += c;
  }
  return false;
}

// A file that cannot be opened gives an empty hive. Lines that are neither a header nor a
// well-formed value are skipped, and since SaveHive writes only keys and values, they are gone
// after the next save.
Hive LoadHive(const std::string& file) {
  Hive hive;
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return hive;
  std::string bytes;
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  std::fclose(f);

  Key* current = nullptr;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      // A repeated header finds the existing key, so its values are added to that one. Create may
      // move the keys in memory, but it is called only here, where current is set anew.
      current = &hive.Create(NormalizeKey(Utf8ToCp932(line.substr(1, line.size() - 2))));
      continue;
    }
    if (!current || line.empty() || line[0] != '"') continue;
    size_t p = 0;
    std::string name;
    if (!ParseQuoted(line, p, name) || p >= line.size() || line[p] != '=') continue;
    ++p;
    Value value;
    value.name = Utf8ToCp932(name);
    // The number is read as 32 bits and then taken as signed: "000007da" gives 2010 and "ffffffff"
    // gives -1, matching the unsigned form that SaveHive prints.
    if (line.compare(p, 6, "dword:") == 0) {
      value.isInteger = true;
      value.number = static_cast<int32_t>(std::strtoul(line.c_str() + p + 6, nullptr, 16));
    } else {
      std::string text;
      if (!ParseQuoted(line, p, text)) continue;
      value.text = Utf8ToCp932(text);
    }
    current->values.push_back(std::move(value));
  }
  return hive;
}

bool SaveHive(const std::string& file, const Hive& hive) {
  std::string text;
  for (const auto& key : hive.keys) {
    text += "[" + Cp932ToUtf8(key.path) + "]\n";
    for (const auto& v : key.values) {
      text += "\"" + EscapeString(Cp932ToUtf8(v.name)) + "\"=";
      if (v.isInteger) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<uint32_t>(v.number));
        text += buf;
      } else {
        text += "\"" + EscapeString(Cp932ToUtf8(v.text)) + "\"";
      }
      text += "\n";
    }
    text += "\n";
  }
  MakeFolders(std::filesystem::path(file).parent_path().string());
  return WriteFileAtomically(FromNativePath(file), text);
}

// These names become the hive file names, so changing one would leave existing data unread.
const char* HiveName(RootKey root) {
  switch (root) {
    case RootKey::CurrentUser: return "HKEY_CURRENT_USER";
    case RootKey::ClassesRoot: return "HKEY_CLASSES_ROOT";
    case RootKey::LocalMachine: return "HKEY_LOCAL_MACHINE";
    case RootKey::CurrentConfig: return "HKEY_CURRENT_CONFIG";
  }
  return "HKEY_CURRENT_USER";
}

}  // namespace

// Holds the open key and the batch. Operations go through Load and Save, which hide whether a
// batch or the file is behind them.
struct TRegistry::Impl {
  RootKey root;
  std::string file;
  std::string currentKey;  // normalised; empty when no key is open
  bool open = false;
  std::optional<Hive> batch;  // the hive while a batch lasts
  bool batchChanged = false;

  // Returns a copy even during a batch, so a change counts only once Save is called with it.
  Hive Load() const { return batch ? *batch : LoadHive(file); }
  bool Save(const Hive& hive) {
    // During a batch this only stores the hive and reports success; a failed write shows up when
    // the batch ends.
    if (!batch) return SaveHive(file, hive);
    *batch = hive;
    batchChanged = true;
    return true;
  }
  // Ends a batch: writes its hive when it changed.
  bool EndBatch() {
    const bool changed = batchChanged;
    // The batch state is cleared before writing, so the registry works directly on the file again
    // even if the write fails. An unchanged batch writes nothing and counts as success.
    const std::optional<Hive> hive = std::move(batch);
    batch.reset();
    batchChanged = false;
    return !changed || SaveHive(file, *hive);
  }

  // Absolute key path for a name given relative to the open key (or with a
  // leading "\" from the root).
  std::string Absolute(std::string_view key) const {
    // With "Software\Velmar" open, "TavloPlayer" gives "Software\Velmar\TavloPlayer", while
    // "\TavloPlayer" gives "TavloPlayer". An empty name gives the open key itself.
    if (!key.empty() && key.front() == '\\') return NormalizeKey(key);
    if (!open || currentKey.empty()) return NormalizeKey(key);
    return NormalizeKey(currentKey + "\\" + std::string(key));
  }

  // The result points into the hive passed in, so callers keep that hive in a local variable while
  // they use it.
  const Value* FindValue(const Hive& hive, std::string_view name) const {
    for (const auto& k : hive.keys) {
      if (!SameIgnoringAsciiCase(k.path, currentKey)) continue;
      for (const auto& v : k.values)
        if (SameIgnoringAsciiCase(v.name, name)) return &v;
    }
    return nullptr;
  }

  void Write(std::string_view name, Value value) {
    if (!open) throw ERegistryException("no key is open");
    Hive hive = Load();
    // Creates the key again if it was deleted after being opened.
    Key& key = hive.Create(currentKey);
    value.name = std::string(name);
    for (auto& v : key.values) {
      if (SameIgnoringAsciiCase(v.name, name)) {
        // An existing value keeps its stored spelling and its place, but takes the new type along
        // with the new data.
        value.name = v.name;
        v = std::move(value);
        if (!Save(hive)) throw ERegistryException("cannot write " + file);
        return;
      }
    }
    key.values.push_back(std::move(value));
    if (!Save(hive)) throw ERegistryException("cannot write " + file);
  }
};

TRegistry::TRegistry(RootKey root) : impl_(std::make_unique<Impl>()) {
  impl_->root = root;
  impl_->file = HiveFilePath(root);
}

TRegistry::~TRegistry() = default;

std::string TRegistry::HiveFilePath(RootKey root) {
  return XdgConfigHome() + "/tavlo/registry/" + HiveName(root) + ".reg";
}

bool TRegistry::OpenKey(std::string_view key, bool canCreate) {
  const std::string path = impl_->Absolute(key);
  Hive hive = impl_->Load();
  // An empty path is the root, which opens without being stored. When a missing key may not be
  // created, the return comes before any change, so the key opened earlier stays open.
  if (!path.empty() && !hive.Find(path)) {
    if (!canCreate) return false;
    hive.Create(path);
    if (!impl_->Save(hive)) return false;
  }
  if (const Key* k = hive.Find(path)) impl_->currentKey = k->path;
  else impl_->currentKey = path;
  impl_->open = true;
  return true;
}

void TRegistry::CloseKey() {
  impl_->open = false;
  impl_->currentKey.clear();
}

bool TRegistry::KeyExists(std::string_view key) const {
  Hive hive = impl_->Load();
  return hive.Find(impl_->Absolute(key)) != nullptr;
}

bool TRegistry::DeleteKey(std::string_view key) {
  // The path is empty only when the name resolves to the root, which is refused.
  const std::string path = AsciiLowerCase(impl_->Absolute(key));
  if (path.empty()) return false;
  Hive hive = impl_->Load();
  const size_t before = hive.keys.size();
  std::erase_if(hive.keys, [&](const Key& k) {
    const std::string p = AsciiLowerCase(k.path);
    // Sub-keys go too. The backslash check keeps siblings that merely begin alike: deleting "a\b"
    // removes "a\b\c" but not "a\bc".
    return p == path || (p.size() > path.size() && p.compare(0, path.size(), path) == 0 &&
                         p[path.size()] == '\\');
  });
  if (hive.keys.size() == before) return false;
  return impl_->Save(hive);
}

bool TRegistry::ValueExists(std::string_view name) const {
  if (!impl_->open) return false;
  const Hive hive = impl_->Load();
  return impl_->FindValue(hive, name) != nullptr;
}

bool TRegistry::DeleteValue(std::string_view name) {
  if (!impl_->open) return false;
  Hive hive = impl_->Load();
  Key* key = hive.Find(impl_->currentKey);
  if (!key) return false;
  const size_t before = key->values.size();
  std::erase_if(key->values, [&](const Value& v) { return SameIgnoringAsciiCase(v.name, name); });
  // Nothing removed means nothing to save, so the file is not rewritten.
  if (key->values.size() == before) return false;
  return impl_->Save(hive);
}

std::vector<std::string> TRegistry::GetValueNames() const {
  std::vector<std::string> names;
  if (!impl_->open) return names;
  Hive hive = impl_->Load();
  if (const Key* key = hive.Find(impl_->currentKey))
    for (const auto& v : key->values) names.push_back(v.name);
  return names;
}

std::vector<std::string> TRegistry::GetKeyNames() const {
  std::vector<std::string> names;
  const Hive hive = impl_->Load();
  // With no key open the prefix is empty and the top-level keys are listed.
  const std::string prefix = impl_->currentKey.empty() ? "" : AsciiLowerCase(impl_->currentKey) + "\\";
  for (const auto& k : hive.keys) {
    const std::string p = AsciiLowerCase(k.path);
    // Skips the open key itself and all keys outside it; the next test drops deeper levels. For
    // the prefix "a\", "a\b" is listed as "b" and "a\b\c" is not.
    if (p.size() <= prefix.size() || p.compare(0, prefix.size(), prefix) != 0) continue;
    if (p.find('\\', prefix.size()) != std::string::npos) continue;
    names.push_back(k.path.substr(prefix.size()));
  }
  return names;
}

// A batch started inside another on the same registry gets a null registry_ and does nothing, so
// the outer one alone loads and writes.
TRegistry::Batch::Batch(TRegistry& registry) : registry_(registry.impl_->batch ? nullptr : &registry) {
  if (registry_) registry_->impl_->batch = LoadHive(registry_->impl_->file);
}

// The result of EndBatch is dropped here; call End first to learn of a failed write.
TRegistry::Batch::~Batch() {
  try {
    if (registry_) registry_->impl_->EndBatch();
  } catch (...) {
    // Nothing can be reported from here.
  }
}

void TRegistry::Batch::End() {
  if (!registry_) return;
  Impl& impl = *registry_->impl_;
  // Cleared before the write, so that the destructor does not end the batch a second time, even
  // when the throw below happens.
  registry_ = nullptr;
  if (!impl.EndBatch()) throw ERegistryException("cannot write " + impl.file);
}

int32_t TRegistry::ReadInteger(std::string_view name) const {
  const Hive hive = impl_->Load();
  const Value* v = impl_->open ? impl_->FindValue(hive, name) : nullptr;
  // A missing value and a closed key throw just like a wrong type; ReadString returns empty text
  // for those two and throws only for an integer.
  if (!v || !v->isInteger)
    throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
  return v->number;
}

std::string TRegistry::ReadString(std::string_view name) const {
  const Hive hive = impl_->Load();
  const Value* v = impl_->open ? impl_->FindValue(hive, name) : nullptr;
  if (!v) return {};
  if (v->isInteger) throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
  return v->text;
}

void TRegistry::WriteInteger(std::string_view name, int32_t value) {
  Value v;
  v.isInteger = true;
  v.number = value;
  impl_->Write(name, std::move(v));
}

void TRegistry::WriteString(std::string_view name, std::string_view value) {
  Value v;
  v.text = std::string(value);
  impl_->Write(name, std::move(v));
}

}  // namespace tavlo::platform
