// Recognising and checking the files the players are given: Standard MIDI
// files (also wrapped in a RIFF "RMID" file) and wave files.
#pragma once
#include <bitset>
#include <optional>
#include <string>
#include <string_view>

namespace tavlo::platform {

using MidiPrograms = std::bitset<128>;

enum class MediaContent { Midi, Wave, Other };

// What the first bytes say the file is.
MediaContent SniffMediaContent(std::string_view bytes);

// The Standard MIDI data of a file: the bytes themselves, or the "data"
// chunk of a RIFF "RMID" file (empty when that chunk is missing).
std::string_view MidiPayload(std::string_view bytes);

// Checks the structure of Standard MIDI data: header, every announced track
// inside the file and every event inside its track. Answers nothing when it
// is sound, otherwise the reason (a CP932 text).
std::optional<std::string> CheckStandardMidi(std::string_view smf);

// What of a sound font a song may use, as far as its Standard MIDI data can
// be read: the programs its program changes select on any channel, and
// whether it may play drums (notes on channel 10, or system exclusive data,
// which may turn another channel into a drum channel).
struct SongPrograms {
  MidiPrograms programs;
  bool drums = false;
};
SongPrograms ProgramsOfSong(std::string_view smf);

}  // namespace tavlo::platform
