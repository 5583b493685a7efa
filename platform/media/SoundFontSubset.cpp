/*
 * Cuts the preset data of a SoundFont down to chosen programs and presents the result as one
 * continuous file. FindPresetData locates the chunk, and CutPresetData splits it into tables,
 * follows presets to instruments and samples with Linked, then copies the kept records with
 * CopyZones. Renumbering maps join the two passes: their keys are old indices in ascending order,
 * and Number must have filled in the new ones before CopyZones uses them as links. CutSoundFont
 * then splices the new chunk between the remaining parts of the original.
 */
#include "platform/media/SoundFontSubset.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <vector>

namespace tavlo::platform {
namespace {

// Reads a little-endian number of up to 4 bytes, highest byte first: 34 12 gives 0x1234. The
// caller must have checked that the bytes exist.
uint32_t Le(std::string_view bytes, size_t pos, size_t count) {
  uint32_t value = 0;
  for (size_t i = count; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[pos + i]);
  return value;
}

// Appends the low count bytes, lowest first; higher bits are dropped, so callers keep 16-bit
// values in range themselves.
void PutLe(std::string& out, uint32_t value, size_t count) {
  for (size_t i = 0; i < count; ++i) out += char(value >> (8 * i));
}

void SetLe(char* at, uint32_t value, size_t count) {
  for (size_t i = 0; i < count; ++i) at[i] = char(value >> (8 * i));
}

// A four-character id and a 4-byte size that does not count these 8 bytes.
constexpr uint64_t kChunkHeader = 8;

// The sub-chunks of preset data, in the order they are written, with their
// record sizes.
enum Table { Phdr, Pbag, Pmod, Pgen, Inst, Ibag, Imod, Igen, Shdr, kTables };
// Indexed by Table, so the order here and in kRecordSizes must follow the enum.
constexpr std::array<const char*, kTables> kTableIds = {"phdr", "pbag", "pmod", "pgen", "inst",
                                                       "ibag", "imod", "igen", "shdr"};
constexpr std::array<size_t, kTables> kRecordSizes = {38, 4, 10, 4, 22, 4, 10, 4, 46};

// Fields: of a preset header, of a sample header.
constexpr size_t kPresetProgram = 20, kPresetBank = 22;
constexpr size_t kSampleLink = 42, kSampleType = 44;

// Where a preset or instrument header holds the index of its first bag.
size_t BagOffset(Table header) { return header == Phdr ? 24 : 20; }

// The amounts of these two generators are indices into the instrument and sample tables, so they
// must be rewritten when records are left out.
constexpr uint16_t kInstrumentGenerator = 41;
constexpr uint16_t kSampleGenerator = 53;
constexpr uint16_t kMonoSample = 1;
constexpr uint16_t kRomSample = 0x8000;
constexpr uint32_t kPercussionBank = 128;

// One table of records; the last record is the terminal one.
struct Records {
  // A view into the caller's chunk, which must outlive the table.
  std::string_view bytes;
  size_t size = 0;  // of one record
  // Counts the terminal record too, so real records run from 0 to Count() - 2.
  size_t Count() const { return bytes.size() / size; }
  std::string_view Record(size_t i) const { return bytes.substr(i * size, size); }
  uint32_t Field(size_t i, size_t offset, size_t count) const {
    return Le(bytes, i * size + offset, count);
  }
};

std::optional<std::array<Records, kTables>> ReadTables(std::string_view chunk) {
  if (chunk.size() < 12 || chunk.substr(0, 4) != "LIST" || chunk.substr(8, 4) != "pdta")
    return std::nullopt;
  const uint64_t declared = Le(chunk, 4, 4);
  if (declared < 4 || declared > chunk.size() - kChunkHeader) return std::nullopt;
  // The declared size includes the "pdta" id already checked, hence the 4 taken off. Bytes after
  // the declared end are ignored.
  const std::string_view body = chunk.substr(12, size_t(declared) - 4);
  std::array<Records, kTables> tables{};
  std::array<bool, kTables> seen{};
  size_t pos = 0;
  while (body.size() - pos >= kChunkHeader) {
    const std::string_view id = body.substr(pos, 4);
    const uint64_t size = Le(body, pos + 4, 4);
    if (size > body.size() - pos - kChunkHeader) return std::nullopt;
    for (size_t t = 0; t < kTables; ++t) {
      // Unknown sub-chunks are skipped, and of repeated ones the first counts.
      if (id != kTableIds[t] || seen[t]) continue;
      seen[t] = true;
      tables[t] = {body.substr(pos + kChunkHeader, size_t(size)), kRecordSizes[t]};
    }
    pos += kChunkHeader + size_t(size) + (size & 1);
    // An odd last sub-chunk may lack its pad byte, which puts pos one past the end; without this
    // break the subtraction in the loop condition would wrap.
    if (pos > body.size()) break;
  }
  for (size_t t = 0; t < kTables; ++t)
    if (!seen[t] || tables[t].bytes.size() % kRecordSizes[t] != 0 || tables[t].Count() == 0)
      return std::nullopt;
  return tables;
}

// Index ranges [first, last) of a list whose records point into another
// table: record i's list runs to record i + 1's start.
bool Range(const Records& list, size_t i, size_t offset, size_t targetCount, uint32_t& first,
           uint32_t& last) {
  // The end comes from the next record, so the terminal record has no list of its own. Starts of 3
  // and 5 in neighbouring records give the entries 3 and 4.
  if (i + 1 >= list.Count()) return false;
  first = list.Field(i, offset, 2);
  last = list.Field(i + 1, offset, 2);
  return first <= last && last <= targetCount;
}

// Old index to new index of the records kept from one table.
using Renumbering = std::map<uint32_t, uint32_t>;

void Number(Renumbering& kept) {
  uint32_t next = 0;
  // The map iterates by old index, so the kept records stay in their original order: 4, 9 and 12
  // become 0, 1 and 2.
  for (auto& [old, fresh] : kept) fresh = next++;
}

// Zones of one level (presets or instruments): their bags, generators and
// modulators copied in order, with the generator that names the next level
// renumbered.
struct ZoneOutput {
  std::string headers, bags, mods, gens;
};

bool CopyZones(const std::array<Records, kTables>& t, Table header, Table bag, Table mod, Table gen,
               uint16_t linkGenerator, const Renumbering& kept, const Renumbering& links,
               ZoneOutput& out) {
  // Walking kept in ascending order writes each header at its new index. The running counts serve
  // as the new start indices, so a header or bag has to be written before its list is copied.
  const size_t bagOffset = BagOffset(header);
  const auto putHeader = [&](size_t index, uint32_t firstBag) {
    std::string record(t[header].Record(index));
    SetLe(record.data() + bagOffset, firstBag, 2);
    out.headers += record;
  };
  uint32_t bagCount = 0, genCount = 0, modCount = 0;
  for (const auto& [old, fresh] : kept) {
    uint32_t firstBag, lastBag;
    // The terminal bag is left out of the allowed range, so every bag visited below has a
    // successor to end its lists.
    if (!Range(t[header], old, bagOffset, t[bag].Count() - 1, firstBag, lastBag)) return false;
    putHeader(old, bagCount);
    for (uint32_t b = firstBag; b < lastBag; ++b) {
      uint32_t firstGen, lastGen, firstMod, lastMod;
      if (!Range(t[bag], b, 0, t[gen].Count(), firstGen, lastGen) ||
          !Range(t[bag], b, 2, t[mod].Count(), firstMod, lastMod))
        return false;
      PutLe(out.bags, genCount, 2);
      PutLe(out.bags, modCount, 2);
      ++bagCount;
      for (uint32_t g = firstGen; g < lastGen; ++g) {
        std::string record(t[gen].Record(g));
        if (t[gen].Field(g, 0, 2) == linkGenerator) {
          const auto link = links.find(t[gen].Field(g, 2, 2));
          // links must hold every record named by the kept zones, as Linked collects them.
          if (link == links.end()) return false;
          SetLe(record.data() + 2, link->second, 2);
        }
        out.gens += record;
        ++genCount;
      }
      for (uint32_t m = firstMod; m < lastMod; ++m) out.mods += t[mod].Record(m);
      modCount += lastMod - firstMod;
    }
    // Indices are stored in 16 bits. A count of 65536 would be written as 0 and point at the wrong
    // records, so the cut is given up instead.
    if (bagCount > 0xFFFF || genCount > 0xFFFF || modCount > 0xFFFF) return false;
  }
  // Terminal records: the original ones, pointing past the copied lists.
  putHeader(t[header].Count() - 1, bagCount);
  PutLe(out.bags, genCount, 2);
  PutLe(out.bags, modCount, 2);
  // The terminal generator and modulator are not counted, so the final bag's indices point exactly
  // at them.
  out.gens += t[gen].Record(t[gen].Count() - 1);
  out.mods += t[mod].Record(t[mod].Count() - 1);
  return true;
}

// The records of the next level that the kept zones of one level name.
bool Linked(const std::array<Records, kTables>& t, Table header, Table bag, Table gen,
            uint16_t linkGenerator, size_t targets, const Renumbering& kept, Renumbering& linked) {
  const size_t bagOffset = BagOffset(header);
  for (const auto& [old, fresh] : kept) {
    uint32_t firstBag, lastBag;
    if (!Range(t[header], old, bagOffset, t[bag].Count() - 1, firstBag, lastBag)) return false;
    for (uint32_t b = firstBag; b < lastBag; ++b) {
      uint32_t firstGen, lastGen;
      if (!Range(t[bag], b, 0, t[gen].Count(), firstGen, lastGen)) return false;
      for (uint32_t g = firstGen; g < lastGen; ++g) {
        if (t[gen].Field(g, 0, 2) != linkGenerator) continue;
        const uint32_t target = t[gen].Field(g, 2, 2);
        // targets leaves out the terminal record, which is not a real instrument or sample.
        if (target >= targets) return false;
        // A record shared by several zones is entered once. The 0 is a placeholder until Number
        // runs.
        linked.emplace(target, 0);
      }
    }
  }
  Number(linked);
  return true;
}

uint32_t Program(const Records& headers, size_t p) { return headers.Field(p, kPresetProgram, 2); }
bool Percussion(const Records& headers, size_t p) {
  return headers.Field(p, kPresetBank, 2) >= kPercussionBank;
}

// Adds the other half of each stereo pair among `samples`.
void AddStereoPartners(const Records& headers, Renumbering& samples) {
  std::vector<uint32_t> todo;
  for (const auto& entry : samples) todo.push_back(entry.first);
  while (!todo.empty()) {
    const uint32_t s = todo.back();
    todo.pop_back();
    const uint32_t link = headers.Field(s, kSampleLink, 2);
    // The ROM flag is masked off so that a mono sample in ROM is still recognised as mono.
    const uint32_t type = headers.Field(s, kSampleType, 2) & ~uint32_t(kRomSample);
    // Only newly inserted samples are queued, which ends the loop when partners name each other: 7
    // adds 6, and 6 finds 7 already there.
    if (type != kMonoSample && link + 1 < headers.Count() && samples.emplace(link, 0).second)
      todo.push_back(link);
  }
}

// No pad byte is needed, as the record sizes and the "pdta" id are all even and so every body is
// too.
void PutChunk(std::string& out, const char* id, const std::string& body) {
  out += id;
  PutLe(out, uint32_t(body.size()), 4);
  out += body;
}

}  // namespace

std::optional<PresetDataPlace> FindPresetData(const ReadAt& read, uint64_t fileSize) {
  char head[12];
  if (fileSize < sizeof head || !read(0, sizeof head, head)) return std::nullopt;
  const std::string_view header(head, sizeof head);
  if (header.substr(0, 4) != "RIFF" || header.substr(8, 4) != "sfbk") return std::nullopt;
  // A form size larger than the file is cut back to the file's end, which bounds the walk below.
  const uint64_t formEnd = std::min<uint64_t>(kChunkHeader + Le(header, 4, 4), fileSize);
  uint64_t pos = sizeof head;
  while (formEnd >= kChunkHeader && pos <= formEnd - kChunkHeader) {
    char chunk[12] = {};
    // The last chunk may be a bare 8-byte header, for which reading 12 bytes would run past the
    // form.
    const bool listHeader = formEnd - pos >= sizeof chunk;
    if (!read(pos, listHeader ? sizeof chunk : kChunkHeader, chunk)) return std::nullopt;
    const std::string_view view(chunk, sizeof chunk);
    const uint64_t size = Le(view, 4, 4);
    const uint64_t end = pos + kChunkHeader + size;
    if (end > formEnd) return std::nullopt;
    // The pad byte belongs to the range being replaced, unless the form ends before it.
    if (listHeader && view.substr(0, 4) == "LIST" && view.substr(8, 4) == "pdta")
      return PresetDataPlace{pos, std::min(end + (size & 1), formEnd), formEnd};
    pos = end + (size & 1);
  }
  return std::nullopt;
}

std::optional<std::string> CutPresetData(std::string_view presetChunk, const PresetPrograms& programs) {
  const auto tables = ReadTables(presetChunk);
  if (!tables) return std::nullopt;
  const auto& t = *tables;

  Renumbering presets;
  // The bound leaves out the terminal header, whose program and bank fields do not describe a
  // preset.
  for (size_t p = 0; p + 1 < t[Phdr].Count(); ++p) {
    const uint32_t program = Program(t[Phdr], p);
    const MidiPrograms& chosen = Percussion(t[Phdr], p) ? programs.percussion : programs.melodic;
    if (program < chosen.size() && chosen[program]) presets.emplace(uint32_t(p), 0);
  }
  // A font with no presets would be of no use, so the caller gets nothing and can fall back to the
  // whole file.
  if (presets.empty()) return std::nullopt;
  Number(presets);

  Renumbering instruments, samples;
  if (!Linked(t, Phdr, Pbag, Pgen, kInstrumentGenerator, t[Inst].Count() - 1, presets, instruments) ||
      !Linked(t, Inst, Ibag, Igen, kSampleGenerator, t[Shdr].Count() - 1, instruments, samples))
    return std::nullopt;
  AddStereoPartners(t[Shdr], samples);
  // Partners were inserted with the placeholder 0 and may lie between older entries, so all
  // samples are numbered afresh.
  Number(samples);

  ZoneOutput presetZones, instrumentZones;
  if (!CopyZones(t, Phdr, Pbag, Pmod, Pgen, kInstrumentGenerator, presets, instruments, presetZones) ||
      !CopyZones(t, Inst, Ibag, Imod, Igen, kSampleGenerator, instruments, samples, instrumentZones))
    return std::nullopt;

  std::string sampleHeaders;
  // Only the link is rewritten. The positions into the sample data stay valid because that data
  // keeps its place in the cut file.
  for (const auto& [old, fresh] : samples) {
    std::string record(t[Shdr].Record(old));
    const auto link = samples.find(t[Shdr].Field(old, kSampleLink, 2));
    // A link to a sample that is not kept points at the sample itself.
    SetLe(record.data() + kSampleLink, link != samples.end() ? link->second : fresh, 2);
    sampleHeaders += record;
  }
  sampleHeaders += t[Shdr].Record(t[Shdr].Count() - 1);

  std::string body = "pdta";
  PutChunk(body, "phdr", presetZones.headers);
  PutChunk(body, "pbag", presetZones.bags);
  PutChunk(body, "pmod", presetZones.mods);
  PutChunk(body, "pgen", presetZones.gens);
  PutChunk(body, "inst", instrumentZones.headers);
  PutChunk(body, "ibag", instrumentZones.bags);
  PutChunk(body, "imod", instrumentZones.mods);
  PutChunk(body, "igen", instrumentZones.gens);
  PutChunk(body, "shdr", sampleHeaders);
  std::string chunk;
  PutChunk(chunk, "LIST", body);
  return chunk;
}

PresetPrograms ProgramsWithPresets(std::string_view presetChunk) {
  PresetPrograms found;
  const auto tables = ReadTables(presetChunk);
  // A malformed chunk yields no programs; SoundFontStack::Cover then tries program 0 or keeps what
  // is loaded.
  if (!tables) return found;
  const Records& headers = (*tables)[Phdr];
  for (size_t p = 0; p + 1 < headers.Count(); ++p) {
    const uint32_t program = Program(headers, p);
    MidiPrograms& programs = Percussion(headers, p) ? found.percussion : found.melodic;
    if (program < programs.size()) programs.set(program);
  }
  return found;
}

// presetData_ is declared before size_, so the size is taken from the moved-in string. With begin
// 1000, end 1500, formEnd 1600 and 200 new bytes, the size is 1300; bytes of the file after the
// form are dropped.
CutSoundFont::CutSoundFont(const PresetDataPlace& place, std::string presetData)
    : place_(place),
      presetData_(std::move(presetData)),
      size_(place.begin + presetData_.size() + (place.formEnd - place.end)) {}

bool CutSoundFont::Read(uint64_t offset, size_t size, char* out, const ReadAt& original) const {
  // Comparing with size_ - offset avoids the overflow that offset + size could have.
  if (offset > size_ || size > size_ - offset) return false;
  // The pieces: the original before the preset data, the new preset data,
  // the original after it.
  const uint64_t dataEnd = place_.begin + presetData_.size();
  // Each turn serves one piece, so a read may cross the seams. With begin 1000, 200 new bytes and
  // end 1500, reading 20 bytes at 1190 takes 10 from the new data and 10 from original offset
  // 1500.
  while (size > 0) {
    size_t n;
    if (offset < place_.begin) {
      // Bytes 4 to 7 are patched after the read, even when it covers only some of them. A cut of
      // 1300 bytes stores 1292, as 0C 05 00 00.
      n = size_t(std::min<uint64_t>(size, place_.begin - offset));
      if (!original(offset, n, out)) return false;
      // The RIFF size of the cut file.
      for (uint64_t i = std::max<uint64_t>(offset, 4); i < std::min<uint64_t>(offset + n, 8); ++i)
        out[i - offset] = char((size_ - kChunkHeader) >> (8 * (i - 4)));
    } else if (offset < dataEnd) {
      n = size_t(std::min<uint64_t>(size, dataEnd - offset));
      std::memcpy(out, presetData_.data() + (offset - place_.begin), n);
    } else {
      n = size;
      if (!original(place_.end + (offset - dataEnd), n, out)) return false;
    }
    offset += n;
    out += n;
    size -= n;
  }
  return true;
}

}  // namespace tavlo::platform
