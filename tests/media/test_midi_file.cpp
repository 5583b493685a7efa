/*
 * Builds small MIDI files byte by byte, and reads a few real ones from the test data, to pin down
 * how the media code judges them. A header, tracks and the end event are joined into a song, which
 * then goes to the structural check, the content sniffing, the unwrapping of RMID files or the
 * collection of programs and drums. Tables of cases carry a label that a failing expectation
 * prints.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/media/MidiFile.h"

using tavlo::platform::CheckStandardMidi;
using tavlo::platform::MediaContent;
using tavlo::platform::MidiPayload;
using tavlo::platform::SniffMediaContent;

namespace {

// A file that cannot be opened comes back as an empty string, not as an error.
std::string ReadTestFile(const std::string& name) {
  std::ifstream in(std::string(TAVLO_TESTDATA) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The literals hold zero bytes, so their lengths are given explicitly. The result is 14 bytes: the
// id, the length 6, then format, track count and 96 ticks a quarter note, high byte first. Format
// and track count must fit one byte.
std::string Header(int format, int tracks) {
  return std::string("MThd\0\0\0\6\0", 9) + char(format) + '\0' + char(tracks) + std::string("\0\x60", 2);
}

// The length is written high byte first and always matches the events, so a faulty track has to
// get its fault from the events themselves. No end event is added here.
std::string Track(const std::string& events) {
  const auto n = events.size();
  return std::string("MTrk") + char(n >> 24) + char(n >> 16) + char(n >> 8) + char(n) + events;
}

const std::string kEnd("\0\xFF\x2F\0", 4);

}  // namespace

TEST(MidiFile, RealFilesAreJudgedAsTheirNamesSay) {
  struct Case {
    const char* name;
    bool sound;
  } const cases[] = {
      {"midi/test-c-major-scale.mid", true},
      {"midi/test-2-tracks-type-1.mid", true},
      {"midi/test-running-status-metaevent.mid", true},
      {"midi/test-vlq-4-byte.mid", true},
      {"midi/test-corrupt-file-missing-byte.mid", false},
      {"midi/test-empty-file.mid", false},
      {"midi/test-not-a-midi-file.mid", false},
  };
  for (const auto& c : cases) {
    const std::string bytes = ReadTestFile(c.name);
    // The check returns a description of the problem, or nothing for a sound file.
    const auto problem = CheckStandardMidi(bytes);
    EXPECT_EQ(!problem.has_value(), c.sound) << c.name;
    if (problem) {
      EXPECT_FALSE(problem->empty()) << c.name;
    }
  }
}

TEST(MidiFile, StructuralFaultsAreFound) {
  // The faults are small: 0x3C is a data byte where no status came before it, the text event
  // announces 16 bytes and has two, and the delta time takes five bytes where the format allows
  // four.
  struct Case {
    const char* what;
    std::string bytes;
    bool sound;
  } const cases[] = {
      {"minimal", Header(0, 1) + Track(std::string("\0\x90\x3C\x7F", 4) + kEnd), true},
      {"running status", Header(0, 1) + Track(std::string("\0\x90\x3C\x7F\x10\x3C\0", 7) + kEnd), true},
      {"foreign chunk skipped", Header(1, 1) + "XTRA" + std::string("\0\0\0\2ab", 6) + Track(kEnd), true},
      {"data byte without status", Header(0, 1) + Track(std::string("\0\x3C\x7F", 3)), false},
      {"event past track end", Header(0, 1) + Track(std::string("\0\x90\x3C", 3)), false},
      {"meta longer than track", Header(0, 1) + Track(std::string("\0\xFF\x01\x10xy", 6)), false},
      {"five-byte delta", Header(0, 1) + Track(std::string("\x80\x80\x80\x80\x00\xFF\x2F\0", 8)), false},
      {"system common byte", Header(0, 1) + Track(std::string("\0\xF2\0\0", 4)), false},
      {"missing second track", Header(1, 2) + Track(kEnd), false},
      {"no tracks announced", Header(0, 0), false},
      {"format 3", Header(3, 1) + Track(kEnd), false},
      {"short header", std::string("MThd\0\0\0\6\0\0", 10), false},
  };
  for (const auto& c : cases) EXPECT_EQ(!CheckStandardMidi(c.bytes).has_value(), c.sound) << c.what;
}

TEST(MidiFile, ContentIsRecognisedByItsFirstBytes) {
  EXPECT_EQ(SniffMediaContent(ReadTestFile("midi/test-c-major-scale.mid")), MediaContent::Midi);
  EXPECT_EQ(SniffMediaContent(ReadTestFile("wav/pluck-pcm8.wav")), MediaContent::Wave);
  // Twelve bytes are enough here: the form type after the RIFF size decides between MIDI and wave.
  EXPECT_EQ(SniffMediaContent(std::string("RIFF\4\0\0\0RMID", 12)), MediaContent::Midi);
  EXPECT_EQ(SniffMediaContent("not a midi file"), MediaContent::Other);
  EXPECT_EQ(SniffMediaContent(""), MediaContent::Other);
}

TEST(MidiFile, RmidWrapperYieldsItsDataChunk) {
  const std::string smf = Header(0, 1) + Track(kEnd);
  std::string rmid = std::string("RIFF\0\0\0\0RMID", 12);
  rmid += "INFO" + std::string("\3\0\0\0abc\0", 8);  // odd length, padded
  // The song is 26 bytes long (14 of header, 8 of track header, 4 of end event), so one byte holds
  // the low part of its size.
  rmid += "data" + std::string(1, char(smf.size())) + std::string("\0\0\0", 3) + smf;
  EXPECT_EQ(MidiPayload(rmid), smf);
  EXPECT_EQ(MidiPayload(smf), smf);
  // The data chunk announces 255 bytes and has none, which gives an empty payload and not a
  // partial one.
  EXPECT_TRUE(MidiPayload(std::string("RIFF\0\0\0\0RMIDdata\xFF\0\0\0", 20)).empty());
}

TEST(MidiFile, ProgramsOfASongAreItsProgramChangesAndDrumsItsChannelTenNotesOrSystemExclusiveData) {
  using tavlo::platform::ProgramsOfSong;
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<int> programs;
    bool drums;
  } const cases[] = {
      {"none", Header(0, 1) + Track(std::string("\0\x90\x3C\x7F", 4) + kEnd), {}, false},
      {"program changes on two channels, one by running status",
       Header(0, 1) + Track(std::string("\0\xC0\x28\0\xC3\x05\x10\x49\0\x93\x3C\x7F", 12) + kEnd), {5, 40, 73},
       false},
      {"a drum note", Header(0, 1) + Track(std::string("\0\x99\x24\x7F", 4) + kEnd), {}, true},
      {"drum notes by running status after a program change on channel 10",
       Header(0, 1) + Track(std::string("\0\xC9\x19\0\x99\x24\x7F\0\x26\x7F", 10) + kEnd), {25}, true},
      {"a note on another channel than 10", Header(0, 1) + Track(std::string("\0\x98\x24\x7F", 4) + kEnd), {},
       false},
      {"system exclusive data",
       Header(0, 1) + Track(std::string("\0\xF0\x03\x7E\x7F\xF7", 6) + kEnd), {}, true},
      {"a second track", Header(1, 2) + Track(kEnd) + Track(std::string("\0\xC1\x30", 3) + kEnd), {48}, false},
      {"what comes before a broken event",
       Header(0, 1) + Track(std::string("\0\xC2\x0B\0\xF2\0", 6)), {11}, false},
      {"a track running past the data", Header(0, 1) + Track(std::string("\0\xC2\x0B", 3)).substr(0, 9),
       {}, false},
      {"not MIDI", "RIFF", {}, false},
  };
  for (const auto& c : cases) {
    const auto use = ProgramsOfSong(c.bytes);
    std::vector<int> programs;
    // Collected in ascending order, so the expected lists must be sorted: the song that selects
    // 40, 5 and 73 expects {5, 40, 73}.
    for (int p = 0; p < 128; ++p)
      if (use.programs[size_t(p)]) programs.push_back(p);
    EXPECT_EQ(programs, c.programs) << c.what;
    EXPECT_EQ(use.drums, c.drums) << c.what;
  }
}
