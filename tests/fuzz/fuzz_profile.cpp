// Profile (INI) files from arbitrary bytes: the file form and the in-memory
// form answer alike; a written value reads back, an erased section is gone,
// and names that differ in a trail byte never meet.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Cp932.h"
#include "tests/fuzz/FuzzSupport.h"
#include "platform/Profile.h"

namespace {

using tavlo::platform::TIniFile;
using tavlo::platform::TMemIniFile;

const std::string& WorkFile() {
  static const std::string file = fuzz::PrivateFile("fuzz-profile", "t.ini");
  return file;
}

void WriteBytes(std::string_view bytes) {
  std::ofstream out(WorkFile(), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A name or value the file format can hold as it is: one line, no brackets,
// "=" or ";", no surrounding blanks or quotes.
bool Plain(std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  for (const char c : text)
    if (c == '\r' || c == '\n' || c == '[' || c == ']' || c == '=' || c == ';' || c == '"' ||
        c == '\'' || c == '\0')
      return false;
  return text.front() != ' ' && text.front() != '\t' && text.back() != ' ' && text.back() != '\t';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietBoxes();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  WriteBytes(bytes);

  const TIniFile file(WorkFile());
  TMemIniFile memory(WorkFile());
  const std::vector<std::string> sections = memory.ReadSections();
  fuzz::Require(sections == file.ReadSections());
  for (const std::string& section : sections) {
    fuzz::Require(memory.SectionExists(section) && file.SectionExists(section));
    fuzz::Require(memory.SectionExists(tavlo::platform::AsciiUpperCase(section)));
    const std::vector<std::string> keys = memory.ReadSection(section);
    fuzz::Require(keys == file.ReadSection(section));
    for (const std::string& key : keys) {
      fuzz::Require(memory.ValueExists(section, key));
      fuzz::Require(memory.ReadString(section, key, "\x01") == file.ReadString(section, key, "\x01"));
      (void)memory.ReadInteger(section, key, 0);
    }
  }

  // Edits chosen by the input: a value written under the first section.
  if (!sections.empty() && Plain(sections.front())) {
    const std::string& section = sections.front();
    const std::string key = "k" + std::string(bytes.substr(0, 4));
    if (Plain(key)) {
      memory.WriteString(section, key, "written");
      fuzz::Require(memory.ReadString(section, key, "") == "written");
      // Names one trail byte apart ("ア" 83 41, "ヂ" 83 61) are two keys.
      memory.WriteString(section, "\x83\x41", "a");
      memory.WriteString(section, "\x83\x61", "b");
      fuzz::Require(memory.ReadString(section, "\x83\x41", "") == "a");
      fuzz::Require(memory.ReadString(section, "\x83\x61", "") == "b");
      fuzz::Require(memory.UpdateFile());
      const TMemIniFile reread(WorkFile());
      fuzz::Require(reread.ReadString(section, key, "") == "written");
      fuzz::Require(reread.ReadString(section, "\x83\x41", "") == "a");
    }
  }
  for (const std::string& section : sections) {
    memory.EraseSection(section);
    fuzz::Require(!memory.SectionExists(section));
  }
  fuzz::Require(memory.ReadSections().empty());
  return 0;
}
