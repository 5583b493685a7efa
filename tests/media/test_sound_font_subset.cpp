// Cutting a sound font down to a few programs: the structure of the cut
// preset data (on a small font made here), the bytes of a cut file, and the
// sound of the cut fonts against the whole General MIDI font (rendered sample
// for sample by two synthesizers).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/media/FluidSynthLibrary.h"
#include "platform/media/SoundFontStack.h"
#include "platform/media/SoundFontSubset.h"

using namespace tavlo::platform;

namespace {

// Lowest byte first, as RIFF and SoundFont files store numbers: Le(22050, 4) is 22 56 00 00 in
// hex.
std::string Le(uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += char(value >> (8 * i));
  return out;
}

// Adding 20 zeros before cutting to 20 gives the fixed-width name field for short and long names
// alike.
std::string Name(const std::string& name) { return (name + std::string(20, '\0')).substr(0, 20); }

// The size field leaves out the padding byte that keeps the next chunk on an even offset: a body
// of 1401 bytes announces 1401 and takes 1402.
std::string Chunk(const std::string& id, const std::string& body) {
  return id + Le(uint32_t(body.size()), 4) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

// A record is 38 bytes, and tests patch its fields by offset: the program is at 20, the bank at
// 22, the index of the first bag at 24. The last three values differ from one another, so a cut
// that dropped or swapped them would fail the comparison.
std::string Phdr(const std::string& name, int program, int bank, int bag) {
  return Name(name) + Le(program, 2) + Le(bank, 2) + Le(bag, 2) + Le(7, 4) + Le(8, 4) + Le(9, 4);
}
// A bag holds the indices of its first generator and first modulator and ends where the next bag
// begins. Bag(1, 0) followed by Bag(3, 0) thus owns generators 1 and 2 and no modulator, and the
// last real bag needs a terminal record after it.
std::string Bag(int gen, int mod) { return Le(gen, 2) + Le(mod, 2); }
std::string Gen(int oper, int amount) { return Le(oper, 2) + Le(amount, 2); }
// Ten bytes of which just the first field varies, so the marker shows which modulator survived a
// cut.
std::string Mod(int marker) { return Le(marker, 2) + Le(48, 2) + Le(100, 2) + Le(0, 2) + Le(0, 2); }
std::string Inst(const std::string& name, int bag) { return Name(name) + Le(bag, 2); }
// A record is 46 bytes. End and loop points follow from the start: a sample at 200 ends at 300 and
// loops from 210 to 290. The link is the record index of the other half of a stereo pair, so it
// has to change when records are renumbered.
std::string Shdr(const std::string& name, int start, int link, int type) {
  return Name(name) + Le(start, 4) + Le(start + 100, 4) + Le(start + 10, 4) + Le(start + 90, 4) +
         Le(22050, 4) + Le(60, 1) + Le(0, 1) + Le(link, 2) + Le(type, 2);
}

// Generator numbers of the SoundFont format. The instrument and sample generators hold indices
// into other tables, which a cut must rewrite; key range and pan hold plain values that pass
// through unchanged.
constexpr int kInstrument = 41, kSample = 53, kKeyRange = 43, kPan = 17;
constexpr int kMono = 1, kRight = 2, kLeft = 4;

// A small font: a piano (a global zone and a stereo pair of samples) and a
// drum kit on program 0, strings on program 48 in two banks sharing one
// instrument, the terminal records last.
struct MiniFont {
  // Followed through the tables, Strings owns preset bag 2, as Kit starts at bag 3. That bag's
  // generator 2 names instrument 2, whose bag 2 holds generator 3, naming sample 3. Piano R is
  // named by no generator and is reached through the link of Piano L. Inserting or moving a record
  // here shifts the offsets that the malformed cases patch and the indices that the expected cuts
  // spell out.
  std::map<std::string, std::string> tables = {
      {"phdr", Phdr("Piano", 0, 0, 0) + Phdr("Strings", 48, 0, 2) + Phdr("Kit", 0, 128, 3) +
                   Phdr("Strings 2", 48, 8, 4) + Phdr("EOP", 0, 0, 5)},
      {"pbag", Bag(0, 0) + Bag(1, 0) + Bag(2, 0) + Bag(3, 1) + Bag(4, 1) + Bag(5, 1)},
      {"pmod", Mod(0x0102) + Mod(0)},
      {"pgen", Gen(kPan, 100) + Gen(kInstrument, 1) + Gen(kInstrument, 2) + Gen(kInstrument, 0) +
                   Gen(kInstrument, 2) + Gen(0, 0)},
      {"inst", Inst("Drums", 0) + Inst("Piano", 1) + Inst("Strings", 2) + Inst("EOI", 3)},
      {"ibag", Bag(0, 0) + Bag(1, 0) + Bag(3, 0) + Bag(4, 1)},
      {"imod", Mod(0x0203) + Mod(0)},
      {"igen", Gen(kSample, 0) + Gen(kKeyRange, 0x7F00) + Gen(kSample, 1) + Gen(kSample, 3) + Gen(0, 0)},
      {"shdr", Shdr("Snare", 0, 0, kMono) + Shdr("Piano L", 200, 2, kLeft) +
                   Shdr("Piano R", 400, 1, kRight) + Shdr("Strings", 600, 0, kMono) +
                   Shdr("EOS", 0, 0, 0)},
  };

  // A whole file around the preset data (samples of silence).
  std::string File() const {
    const std::string info = Chunk("LIST", "INFO" + Chunk("ifil", Le(2, 2) + Le(1, 2)) +
                                               Chunk("isng", std::string("EMU8000\0", 8)) +
                                               Chunk("INAM", std::string("mini\0\0", 6)));
    // 2000 bytes are 1000 samples of 16 bits, enough for the last sample of the table, which ends
    // at 700.
    const std::string samples = Chunk("LIST", "sdta" + Chunk("smpl", std::string(2000, '\0')));
    const std::string body = "sfbk" + info + samples + PresetChunk();
    return "RIFF" + Le(uint32_t(body.size()), 4) + body;
  }

  std::string PresetChunk() const {
    std::string body = "pdta";
    // The order is spelled out because walking the map would give the tables alphabetically. A
    // table erased from the map is left out of the chunk, which is how the case of a missing table
    // is made.
    for (const char* id : {"phdr", "pbag", "pmod", "pgen", "inst", "ibag", "imod", "igen", "shdr"})
      if (tables.count(id)) body += Chunk(id, tables.at(id));
    return Chunk("LIST", body);
  }
};

// The tables of a preset data chunk, read independently of the code under test.
std::map<std::string, std::string> Tables(const std::string& chunk) {
  std::map<std::string, std::string> tables;
  // EXPECT and not ASSERT, as the fatal form returns without a value and so needs a void function.
  EXPECT_EQ(chunk.substr(0, 4), "LIST");
  EXPECT_EQ(chunk.substr(8, 4), "pdta");
  // Starts past the 12 bytes of LIST, its size and pdta, then steps over an 8-byte header, the
  // body and the padding byte of an odd body.
  for (size_t pos = 12; pos + 8 <= chunk.size();) {
    uint32_t size;
    // The bytes are taken as they lie, which gives the right size on a little-endian host.
    std::memcpy(&size, chunk.data() + pos + 4, 4);
    tables[chunk.substr(pos, 4)] = chunk.substr(pos + 8, size);
    pos += 8 + size + (size & 1);
  }
  return tables;
}

MidiPrograms Programs(std::initializer_list<int> list) {
  MidiPrograms programs;
  for (int p : list) programs.set(size_t(p));
  return programs;
}
// The first set holds melodic programs, the second percussion ones. They are asked for separately
// because the same number means different presets: program 0 is the piano in one and the drum kit
// in the other.
PresetPrograms Melodic(std::initializer_list<int> list) { return {Programs(list), {}}; }
PresetPrograms Percussion(std::initializer_list<int> list) { return {{}, Programs(list)}; }
PresetPrograms Both(std::initializer_list<int> list) { return {Programs(list), Programs(list)}; }

}  // namespace

// Asking for a program without a preset does no harm as long as another one has a preset:
// percussion 48 and program 5 are passed over in the cases below. Sample starts stay as they were,
// 600 for the strings, since the cut renumbers records and leaves positions in the sample data
// alone.
TEST(SoundFontSubset, CutKeepsTheProgramsPresetsWithTheirInstrumentsAndSamplesRenumbered) {
  const std::string font = MiniFont().PresetChunk();
  struct Case {
    const char* what;
    PresetPrograms programs;
    // Kept records stay in the order of the font, not in the order of use. With piano and kit both
    // wanted, the piano preset comes first, yet its instrument stays 1, behind Drums. Cut alone,
    // it becomes 0, its samples 1 and 2 become 0 and 1, and their links turn from 2 and 1 into 1
    // and 0.
    std::map<std::string, std::string> expected;
  } const cases[] = {
      {"strings: both melodic banks, the shared instrument once, its one sample",
       Melodic({48}),
       {{"phdr", Phdr("Strings", 48, 0, 0) + Phdr("Strings 2", 48, 8, 1) + Phdr("EOP", 0, 0, 2)},
        {"pbag", Bag(0, 0) + Bag(1, 1) + Bag(2, 1)},
        {"pmod", Mod(0x0102) + Mod(0)},
        {"pgen", Gen(kInstrument, 0) + Gen(kInstrument, 0) + Gen(0, 0)},
        {"inst", Inst("Strings", 0) + Inst("EOI", 1)},
        {"ibag", Bag(0, 0) + Bag(1, 1)},
        {"imod", Mod(0x0203) + Mod(0)},
        {"igen", Gen(kSample, 0) + Gen(0, 0)},
        {"shdr", Shdr("Strings", 600, 0, kMono) + Shdr("EOS", 0, 0, 0)}}},
      {"melodic program 0: the piano with its global zone, the stereo pair linked anew",
       Melodic({0}),
       {{"phdr", Phdr("Piano", 0, 0, 0) + Phdr("EOP", 0, 0, 2)},
        {"pbag", Bag(0, 0) + Bag(1, 0) + Bag(2, 0)},
        {"pmod", Mod(0)},
        {"pgen", Gen(kPan, 100) + Gen(kInstrument, 0) + Gen(0, 0)},
        {"inst", Inst("Piano", 0) + Inst("EOI", 1)},
        {"ibag", Bag(0, 0) + Bag(2, 0)},
        {"imod", Mod(0)},
        {"igen", Gen(kKeyRange, 0x7F00) + Gen(kSample, 0) + Gen(0, 0)},
        {"shdr", Shdr("Piano L", 200, 1, kLeft) + Shdr("Piano R", 400, 0, kRight) + Shdr("EOS", 0, 0, 0)}}},
      {"percussion program 0: the kit alone",
       Percussion({0, 48}),
       {{"phdr", Phdr("Kit", 0, 128, 0) + Phdr("EOP", 0, 0, 1)},
        {"pbag", Bag(0, 0) + Bag(1, 0)},
        {"pmod", Mod(0)},
        {"pgen", Gen(kInstrument, 0) + Gen(0, 0)},
        {"inst", Inst("Drums", 0) + Inst("EOI", 1)},
        {"ibag", Bag(0, 0) + Bag(1, 0)},
        {"imod", Mod(0)},
        {"igen", Gen(kSample, 0) + Gen(0, 0)},
        {"shdr", Shdr("Snare", 0, 0, kMono) + Shdr("EOS", 0, 0, 0)}}},
      {"program 0 in both: piano and kit",
       Both({0, 5}),
       {{"phdr", Phdr("Piano", 0, 0, 0) + Phdr("Kit", 0, 128, 2) + Phdr("EOP", 0, 0, 3)},
        {"pbag", Bag(0, 0) + Bag(1, 0) + Bag(2, 0) + Bag(3, 0)},
        {"pmod", Mod(0)},
        {"pgen", Gen(kPan, 100) + Gen(kInstrument, 1) + Gen(kInstrument, 0) + Gen(0, 0)},
        {"inst", Inst("Drums", 0) + Inst("Piano", 1) + Inst("EOI", 2)},
        {"ibag", Bag(0, 0) + Bag(1, 0) + Bag(3, 0)},
        {"imod", Mod(0)},
        {"igen", Gen(kSample, 0) + Gen(kKeyRange, 0x7F00) + Gen(kSample, 1) + Gen(0, 0)},
        {"shdr", Shdr("Snare", 0, 0, kMono) + Shdr("Piano L", 200, 2, kLeft) +
                     Shdr("Piano R", 400, 1, kRight) + Shdr("EOS", 0, 0, 0)}}},
  };
  for (const auto& c : cases) {
    const auto cut = CutPresetData(font, c.programs);
    // Fatal, since the next step dereferences the result.
    ASSERT_TRUE(cut.has_value()) << c.what;
    const auto tables = Tables(*cut);
    for (const auto& [id, bytes] : c.expected) EXPECT_EQ(tables.at(id), bytes) << c.what << ": " << id;
    // The loop above looks up the expected tables by name; the count rules out extra ones.
    EXPECT_EQ(tables.size(), 9u) << c.what;
    // A cut cut again for the same programs stays as it is.
    EXPECT_EQ(CutPresetData(*cut, c.programs), cut) << c.what;
  }
  // Here nothing would be left to keep, and that is refused instead of giving a font of terminal
  // records.
  for (const PresetPrograms& none : {Both({5, 127}), Percussion({48})})
    EXPECT_FALSE(CutPresetData(font, none)) << "no preset has these programs";
  // The strings in banks 0 and 8 count as one melodic program, while bank 128 makes the kit a
  // percussion one.
  EXPECT_EQ(ProgramsWithPresets(font), (PresetPrograms{Programs({0, 48}), Programs({0})}));
}

TEST(SoundFontSubset, MalformedPresetDataIsRefusedWhereItIsRead) {
  // The patches go by record size. Byte 8 of pgen is the strings' generator 2 and byte 12 of igen
  // their generator 3; the indices written there, 3 and 4, are those of the terminal records, so a
  // bound that is off by one would accept them. Byte 38 + 24 of phdr makes the strings start at
  // bag 4 while the kit after them starts at 3. Byte 12 of pbag moves the end of the strings'
  // generators to 9, in a table of 6.
  struct Case {
    const char* what;
    void (*spoil)(MiniFont&);
    bool cutForStrings;  // whether a cut for program 48 is still made
  } const cases[] = {
      {"a table is missing", [](MiniFont& f) { f.tables.erase("igen"); }, false},
      {"a table is cut inside a record", [](MiniFont& f) { f.tables["pbag"].pop_back(); }, false},
      {"a table holds no terminal record", [](MiniFont& f) { f.tables["imod"].clear(); }, false},
      {"the strings name an instrument that is not there",
       [](MiniFont& f) { f.tables["pgen"].replace(8, 4, Gen(kInstrument, 3)); }, false},
      {"an instrument names a sample that is not there",
       [](MiniFont& f) { f.tables["igen"].replace(12, 4, Gen(kSample, 4)); }, false},
      {"the bags of the strings run backwards",
       [](MiniFont& f) { f.tables["phdr"].replace(38 + 24, 2, Le(4, 2)); }, false},
      {"a bag's generators run past the table",
       [](MiniFont& f) { f.tables["pbag"].replace(12, 2, Le(9, 2)); }, false},
      {"the piano alone is spoilt",
       [](MiniFont& f) { f.tables["pgen"].replace(4, 4, Gen(kInstrument, 9)); }, true},
  };
  for (const auto& c : cases) {
    // A fresh font for each case, so that the damage does not add up.
    MiniFont font;
    c.spoil(font);
    EXPECT_EQ(CutPresetData(font.PresetChunk(), Melodic({48})).has_value(), c.cutForStrings) << c.what;
    // With program 0 wanted as well, even the fault in the piano is reached, so this cut fails in
    // each case.
    EXPECT_FALSE(CutPresetData(font.PresetChunk(), Both({0, 48}))) << c.what;
  }
  const std::string whole = MiniFont().PresetChunk();
  // Nothing at all, one byte less than the 12-byte list header, and one byte less than the full
  // chunk.
  for (size_t size : {size_t(0), size_t(11), whole.size() - 1})
    EXPECT_FALSE(CutPresetData(whole.substr(0, size), Melodic({48}))) << size << " bytes";
  std::string overlong = whole;
  // A right size would be 8 less, as it does not count the id and the size field; this one claims
  // 8 bytes more than there are.
  overlong.replace(4, 4, Le(uint32_t(whole.size()), 4));
  EXPECT_FALSE(CutPresetData(overlong, Melodic({48}))) << "the list is longer than its bytes";
}

TEST(SoundFontSubset, CutFileIsTheOriginalAroundTheNewPresetData) {
  const std::string presets = MiniFont().PresetChunk();
  const std::string info = Chunk("LIST", "INFO" + Chunk("INAM", "mini"));
  // The odd 1401 bytes bring in a padding byte, so finding the chunk after the samples depends on
  // stepping over it.
  const std::string samples = Chunk("LIST", "sdta" + Chunk("smpl", std::string(1401, 's')));
  struct Case {
    const char* what;
    std::string before, after;
  } const cases[] = {
      {"preset data last", info + samples, ""},
      {"preset data before the samples", info, samples},
  };
  for (const auto& c : cases) {
    const std::string body = "sfbk" + c.before + presets + c.after;
    const std::string file = "RIFF" + Le(uint32_t(body.size()), 4) + body;
    const ReadAt original = [&file](uint64_t offset, size_t size, char* out) {
      // The offset is compared first, so the subtraction cannot wrap around. A read that does not
      // fit entirely is refused, not shortened.
      if (offset > file.size() || size > file.size() - offset) return false;
      std::memcpy(out, file.data() + offset, size);
      return true;
    };
    const auto place = FindPresetData(original, file.size());
    ASSERT_TRUE(place.has_value()) << c.what;
    // 12 bytes come before the first chunk: RIFF, the size and sfbk.
    EXPECT_EQ(place->begin, 12 + c.before.size()) << c.what;
    EXPECT_EQ(place->end, place->begin + presets.size()) << c.what;

    const std::string cut = *CutPresetData(presets, Melodic({48}));
    const CutSoundFont font(*place, cut);
    std::string bytes(size_t(font.Size()), '\0');
    ASSERT_TRUE(font.Read(0, bytes.size(), bytes.data(), original)) << c.what;
    // The expected file differs from the original in two places, the preset data and the size in
    // the RIFF header, which must shrink with it.
    const std::string cutBody = "sfbk" + c.before + cut + c.after;
    EXPECT_EQ(bytes, "RIFF" + Le(uint32_t(cutBody.size()), 4) + cutBody) << c.what;
    // Piecewise reads across the seams answer the same bytes.
    for (uint64_t at = 0; at < bytes.size(); at += 7) {
      char piece[13];
      // Pieces of 13 bytes taken 7 apart overlap by 6, so each seam falls inside some piece and
      // not just between two of them. The last pieces are shortened to end with the file.
      const size_t n = std::min<size_t>(sizeof piece, bytes.size() - size_t(at));
      ASSERT_TRUE(font.Read(at, n, piece, original)) << c.what << " at " << at;
      ASSERT_EQ(std::string(piece, n), bytes.substr(size_t(at), n)) << c.what << " at " << at;
    }
    char past;
    // A read that starts right at the end is refused, even for one byte.
    EXPECT_FALSE(font.Read(bytes.size(), 1, &past, original)) << c.what;
  }
  // Not a sound font, or one whose chunks run past its end.
  for (const std::string& file : {std::string("RIFF\4\0\0\0WAVE"),
                                  "RIFF" + Le(200, 4) + "sfbk" + Chunk("LIST", "INFO").substr(0, 10),
                                  "RIFF" + Le(400, 4) + "sfbk" + info + presets.substr(0, 100)}) {
    const ReadAt original = [&file](uint64_t offset, size_t size, char* out) {
      if (offset > file.size() || size > file.size() - offset) return false;
      std::memcpy(out, file.data() + offset, size);
      return true;
    };
    // The last of these files has a readable header for its preset list but just 100 bytes of the
    // list, so finding the header must not be enough.
    EXPECT_FALSE(FindPresetData(original, file.size()).has_value());
  }
}

// The installed General MIDI font, rendered whole and cut.
namespace {

const std::string kFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr int kRate = 44100;

// A MIDI variable-length quantity: seven bits a byte, high part first, with the top bit set on all
// bytes but the last. 200 is 1 * 128 + 72, so 0x48 is written first and 0x81 put before it; 0
// still gives one byte.
std::string Quantity(uint32_t v) {
  std::string out(1, char(v & 0x7F));
  while (v >>= 7) out.insert(out.begin(), char(0x80 | (v & 0x7F)));
  return out;
}

// One track of (delta ticks, event bytes); 96 ticks a quarter note at 120
// beats a minute.
std::string Song(const std::vector<std::pair<uint32_t, std::string>>& events) {
  std::string track;
  for (const auto& [delta, bytes] : events) track += Quantity(delta) + bytes;
  // The end event is added here, so the songs below must not bring their own.
  track += Quantity(0) + std::string("\xFF\x2F\0", 3);
  return std::string("MThd\0\0\0\x06\0\0\0\x01\0\x60", 14) + "MTrk" +
         std::string{char(track.size() >> 24), char(track.size() >> 16), char(track.size() >> 8),
                     char(track.size())} +
         track;
}

std::string Ev(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += char(b);
  return out;
}

// Violin and piano, no drums.
const std::string kMelody = Song({{0, Ev({0xC0, 40})}, {0, Ev({0x90, 67, 100})}, {0, Ev({0x91, 60, 90})},
                                  {96, Ev({0x80, 67, 0})}, {0, Ev({0x81, 60, 0})}});
// Violin, a bank the font lacks (the bank 0 preset stands in), piano on
// program 0 and drums in two kits, notes overlapping.
const std::string kFirstSong = Song({
    {0, Ev({0xC0, 40})}, {0, Ev({0xB1, 0, 8})}, {0, Ev({0xC1, 4})}, {0, Ev({0x90, 67, 100})},
    {0, Ev({0x91, 60, 90})}, {0, Ev({0x92, 48, 80})}, {0, Ev({0x99, 36, 120})}, {48, Ev({0x99, 38, 110})},
    {48, Ev({0xC9, 25})}, {0, Ev({0x99, 36, 120})}, {48, Ev({0x80, 67, 0})}, {0, Ev({0x81, 60, 0})},
    {0, Ev({0x82, 48, 0})}, {96, Ev({0x99, 42, 100})}});
// Flute, a third drum kit and piano again.
const std::string kSecondSong = Song({
    {0, Ev({0xC0, 73})}, {0, Ev({0xC9, 16})}, {0, Ev({0x90, 72, 100})}, {0, Ev({0x99, 40, 120})},
    {0, Ev({0x92, 55, 90})}, {96, Ev({0x80, 72, 0})}, {0, Ev({0x82, 55, 0})}, {0, Ev({0x99, 49, 120})}});

void Discard(int, const char*, void*) {}

// A synthesizer set up as the players' one, quiet on the terminal.
class Synth {
 public:
  // The settings are filled in before the synthesizer is made from them. Timing by samples ties
  // the song to the number of frames rendered and not to the clock, without which two renderings
  // could not be compared sample for sample. The log functions are global to the library, so they
  // are silenced for other synthesizers too.
  explicit Synth(const FluidSynthApi& api) : api_(api) {
    for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level) api_.fluid_set_log_function(level, &Discard, nullptr);
    settings_ = api_.new_fluid_settings();
    api_.fluid_settings_setint(settings_, "synth.cpu-cores", 1);
    api_.fluid_settings_setint(settings_, "synth.polyphony", 64);
    api_.fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
    api_.fluid_settings_setint(settings_, "synth.reverb.active", 1);
    api_.fluid_settings_setint(settings_, "synth.chorus.active", 0);
    api_.fluid_settings_setnum(settings_, "synth.sample-rate", kRate);
    api_.fluid_settings_setint(settings_, "player.reset-synth", 0);
    api_.fluid_settings_setstr(settings_, "player.timing-source", "sample");
    synth_ = api_.new_fluid_synth(settings_);
  }
  // The synthesizer goes first, as it still uses the settings it was made from.
  ~Synth() {
    api_.delete_fluid_synth(synth_);
    api_.delete_fluid_settings(settings_);
  }
  fluid_settings_t* settings() { return settings_; }
  fluid_synth_t* synth() { return synth_; }

  // Both channels of `seconds` of the song from the synthesizer's initial state.
  std::vector<float> Render(const std::string& smf, double seconds) {
    // Undoes the programs, controllers and sounding notes of an earlier song, so that a rendering
    // does not depend on the one before.
    api_.fluid_synth_system_reset(synth_);
    fluid_player_t* player = api_.new_fluid_player(synth_);
    api_.fluid_player_add_mem(player, smf.data(), smf.size());
    api_.fluid_player_play(player);
    const int frames = int(seconds * kRate);
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    // Renders in blocks of 64 frames, the last one shorter: 2.5 seconds are 110250 frames, which
    // is 1722 full blocks and one of 42. Each call writes to both buffers from index `done` on,
    // one sample apart.
    for (int done = 0; done < frames; done += 64)
      api_.fluid_synth_write_float(synth_, std::min(64, frames - done), left.data(), done, 1, right.data(),
                                   done, 1);
    api_.delete_fluid_player(player);
    api_.fluid_synth_all_sounds_off(synth_, -1);
    // The right channel follows the left one, so an index of `frames` or more in the result
    // belongs to the right.
    left.insert(left.end(), right.begin(), right.end());
    return left;
  }

 private:
  const FluidSynthApi& api_;
  fluid_settings_t* settings_;
  fluid_synth_t* synth_;
};

float Peak(const std::vector<float>& samples) {
  float peak = 0;
  for (float v : samples) peak = std::max(peak, std::abs(v));
  return peak;
}

// Gives the length of the shorter vector when no difference is found, so for renderings of equal
// length a result equal to their size means they are identical. Otherwise the index shows where
// they part.
size_t FirstDifference(const std::vector<float>& a, const std::vector<float>& b) {
  return size_t(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
}

}  // namespace

TEST(SoundFontSubset, CutFontsSoundAsTheWholeFontSampleForSample) {
  ASSERT_TRUE(std::filesystem::exists(kFont)) << "timgm6mb-soundfont is needed";
  std::string error;
  const FluidSynthApi* api = LoadFluidSynth(error);
  ASSERT_NE(api, nullptr) << error;

  Synth whole(*api);
  ASSERT_NE(api->fluid_synth_sfload(whole.synth(), kFont.c_str(), 1), FLUID_FAILED);
  Synth cut(*api);
  // Declared after the synthesizer whose pointers it is given, so it is destroyed first, while
  // they are still valid.
  SoundFontStack fonts(*api, cut.settings(), cut.synth(), kFont);

  struct Pass {
    const char* what;
    const std::string& song;
    // The counts build on one another, so the order of the passes matters: each of the three songs
    // adds one font the first time, and the repeated ones find their presets already loaded.
    int loaded;  // fonts loaded after covering the song
  } const passes[] = {
      {"a song without drums", kMelody, 1},
      {"a song with drums and a missing bank: stacked above", kFirstSong, 2},
      {"another song with other programs", kSecondSong, 3},
      {"the songs again, nothing loaded", kFirstSong, 3},
      {"the songs again, nothing loaded", kMelody, 3},
  };
  for (const auto& pass : passes) {
    ASSERT_TRUE(fonts.Cover(PresetsOfSong(pass.song))) << pass.what;
    EXPECT_EQ(fonts.Loaded(), pass.loaded) << pass.what;
    // Falling back to the whole font would make the sound match too, without testing a cut.
    EXPECT_FALSE(fonts.Whole()) << pass.what;
    // Both synthesizers play the same songs in the same order, so whatever state a song leaves
    // behind is the same in both.
    const std::vector<float> expected = whole.Render(pass.song, 2.5);
    const std::vector<float> rendered = cut.Render(pass.song, 2.5);
    // Two silent renderings would be equal as well, so the expected one has to be audible.
    ASSERT_GT(Peak(expected), 0.01f) << pass.what;
    EXPECT_EQ(FirstDifference(rendered, expected), expected.size()) << pass.what;
  }
}

TEST(SoundFontSubset, FontWithoutTheFirstProgramIsLoadedWhole) {
  std::string error;
  const FluidSynthApi* api = LoadFluidSynth(error);
  ASSERT_NE(api, nullptr) << error;
  // The process id keeps test runs at the same time out of each other's folder.
  const auto folder = std::filesystem::temp_directory_path() / ("sound-font-whole-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  MiniFont withoutPiano;
  // Byte 20 of a 38-byte preset record is its program. Both presets on program 0 have to move, or
  // the kit would still give that program a percussion preset.
  withoutPiano.tables["phdr"].replace(20, 2, Le(1, 2));  // the piano on program 1
  withoutPiano.tables["phdr"].replace(2 * 38 + 20, 2, Le(1, 2));  // and the kit
  struct Case {
    const char* what;
    MiniFont font;
    bool whole;
  } const cases[] = {
      {"program 0 has a preset: cut", MiniFont(), false},
      {"program 0 has none: nothing to cut for a song without events", withoutPiano, true},
  };
  for (const auto& c : cases) {
    const std::string path = (folder / "mini.sf2").string();
    // The temporary stream is closed at the end of this statement, so the font is completely
    // written before the stack opens it. The second case overwrites the file of the first.
    std::ofstream(path, std::ios::binary) << c.font.File();
    Synth synth(*api);
    SoundFontStack fonts(*api, synth.settings(), synth.synth(), path);
    EXPECT_TRUE(fonts.Cover(PresetsOfSong({}))) << c.what;
    EXPECT_EQ(fonts.Loaded(), 1) << c.what;
    EXPECT_EQ(fonts.Whole(), c.whole) << c.what;
    // The whole font needs nothing more; a cut one loads the strings.
    EXPECT_TRUE(fonts.Cover(Melodic({48}))) << c.what;
    // Two fonts in the first case, the cut for program 0 and the one for the strings stacked on
    // it.
    EXPECT_EQ(fonts.Loaded(), c.whole ? 1 : 2) << c.what;
  }
  std::filesystem::remove_all(folder);
}

TEST(SoundFontSubset, FontWithoutPresetDataOrMissingIsNotLoaded) {
  std::string error;
  const FluidSynthApi* api = LoadFluidSynth(error);
  ASSERT_NE(api, nullptr) << error;
  ASSERT_TRUE(std::filesystem::exists(kFont)) << "timgm6mb-soundfont is needed";
  // A copy loads cut; with its preset data's list type spoilt it cannot be
  // cut, and loaded whole the synthesizer refuses it too; a font that is
  // not there.
  const auto folder = std::filesystem::temp_directory_path() / ("sound-font-stack-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string copy = (folder / "copy.sf2").string();
  std::filesystem::copy_file(kFont, copy, std::filesystem::copy_options::overwrite_existing);
  {
    // The block ends the stack and its synthesizer before the file they were reading is changed.
    Synth synth(*api);
    SoundFontStack fonts(*api, synth.settings(), synth.synth(), copy);
    ASSERT_TRUE(fonts.Cover(Melodic({0})));
    EXPECT_FALSE(fonts.Whole());
  }
  {
    // Opened for reading and writing without truncation, so the rest of the copy stays as it is.
    std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // The last occurrence is taken, because earlier sample data could hold the same four bytes by
    // chance.
    const size_t list = bytes.rfind("pdta");
    ASSERT_NE(list, std::string::npos);
    // Reading through the buffer iterators leaves the stream without an end-of-file state, so it
    // can seek and write at once. Four bytes replace four, which keeps the sizes of the chunks
    // right and spoils the list type alone.
    file.seekp(std::streamoff(list));
    file.write("pdtb", 4);
  }
  struct Case {
    const char* what;
    std::string path;
  } const cases[] = {
      {"preset data not found", copy},
      {"no such file", (folder / "none.sf2").string()},
  };
  for (const auto& c : cases) {
    Synth synth(*api);
    SoundFontStack fonts(*api, synth.settings(), synth.synth(), c.path);
    EXPECT_FALSE(fonts.Cover(Melodic({0}))) << c.what;
    // A failed attempt must not leave a font counted as loaded.
    EXPECT_EQ(fonts.Loaded(), 0) << c.what;
  }
  std::filesystem::remove_all(folder);
}
