/*
 * Recognises media data by its leading bytes, unwraps MIDI data from a RIFF container and walks
 * the chunks and events of Standard MIDI data. Two passes share TrackReader: CheckStandardMidi
 * stops at the first structural error and returns a text, while ProgramsOfSong collects programs
 * and drum use and keeps what it gathered before an error. Both expect bare "MThd" data, so a
 * wrapped file has to go through MidiPayload first. Views point into the caller's bytes, and no
 * state is kept between calls.
 */
#include "platform/media/MidiFile.h"

#include <cstdint>

#include "platform/Cp932.h"

namespace tavlo::platform {
namespace {

// The caller checks the range first. The cast keeps bytes above 0x7F from being sign-extended; 01
// E0 gives 1 * 256 + 224 = 480.
uint32_t BigEndian(std::string_view bytes, size_t pos, size_t count) {
  uint32_t value = 0;
  for (size_t i = 0; i < count; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[pos + i]);
  return value;
}

uint32_t LittleEndian32(std::string_view bytes, size_t pos) {
  uint32_t value = 0;
  for (size_t i = 4; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[pos + i]);
  return value;
}

// The size field in bytes 4 to 7 is not compared with the real size, so a wrong one does not stop
// recognition.
bool IsRiff(std::string_view bytes, std::string_view form) {
  return bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == form;
}

// Reads the events of one track body; false when one runs past its end or
// is not a valid track event.
class TrackReader {
 public:
  // The programs and drums in use are noted in `use` when given.
  explicit TrackReader(std::string_view body, SongPrograms* use = nullptr) : body_(body), use_(use) {}

  bool ReadAll() {
    while (pos_ < body_.size())
      if (!ReadEvent()) return false;
    return true;
  }

 private:
  bool ReadByte(unsigned char& out) {
    if (pos_ >= body_.size()) return false;
    out = static_cast<unsigned char>(body_[pos_++]);
    return true;
  }

  // Seven bits per byte, high bit set while more follow: 81 48 gives 1 * 128 + 72 = 200. A fourth
  // byte that still announces another one is an error.
  bool ReadQuantity(uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
      unsigned char b;
      if (!ReadByte(b)) return false;
      out = (out << 7) | (b & 0x7F);
      if (!(b & 0x80)) return true;
    }
    return false;
  }

  // Compares with what is left instead of adding to pos_, so a huge length cannot wrap around.
  // pos_ stays within the body, which keeps the subtraction valid.
  bool Skip(uint32_t count) {
    if (count > body_.size() - pos_) return false;
    pos_ += count;
    return true;
  }

  static uint32_t DataBytes(unsigned char status) {
    const unsigned char kind = status & 0xF0;
    return (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
  }

  bool ReadEvent() {
    uint32_t delta, length;
    unsigned char first;
    if (!ReadQuantity(delta) || !ReadByte(first)) return false;
    if (first == 0xFF) {  // meta event
      unsigned char type;
      return ReadByte(type) && ReadQuantity(length) && Skip(length);
    }
    if (first == 0xF0 || first == 0xF7) {
      if (use_) use_->drums = true;
      return ReadQuantity(length) && Skip(length);
    }
    // 0xF0, 0xF7 and 0xFF are handled above; the other system statuses have no place in a track.
    if (first > 0xF0) return false;
    // Running status survives meta and system exclusive events, as players
    // commonly accept.
    if (first & 0x80) {
      running_ = first;
      unsigned char data;
      // One data byte is already read, so a note-on skips 2 - 1 = 1 more and a program change
      // none.
      return ReadByte(data) && Note(data) && Skip(DataBytes(first) - 1);
    }
    // Each track has its own reader, so a track that opens with a data byte has no status to reuse
    // and is refused.
    if (!running_) return false;
    return Note(first) && Skip(DataBytes(running_) - 1);
  }

  // Notes what the first data byte of a channel event uses.
  bool Note(unsigned char data) {
    if (!use_) return true;
    constexpr unsigned char kDrumNoteOn = 0x99;
    if ((running_ & 0xF0) == 0xC0) use_->programs.set(data & 0x7F);
    if (running_ == kDrumNoteOn) use_->drums = true;
    return true;
  }

  std::string_view body_;
  SongPrograms* use_;
  size_t pos_ = 0;
  unsigned char running_ = 0;
};

}  // namespace

MediaContent SniffMediaContent(std::string_view bytes) {
  if (bytes.substr(0, 4) == "MThd" || IsRiff(bytes, "RMID")) return MediaContent::Midi;
  if (IsRiff(bytes, "WAVE")) return MediaContent::Wave;
  return MediaContent::Other;
}

std::string_view MidiPayload(std::string_view bytes) {
  if (!IsRiff(bytes, "RMID")) return bytes;
  size_t pos = 12;
  while (pos + 8 <= bytes.size()) {
    const uint32_t length = LittleEndian32(bytes, pos + 4);
    const size_t body = pos + 8;
    if (length > bytes.size() - body) return {};
    if (bytes.substr(pos, 4) == "data") return bytes.substr(body, length);
    // RIFF chunks are padded to even length: a body of 5 bytes takes 6.
    pos = body + length + (length & 1);
  }
  return {};
}

namespace {

// Calls `track` with the body of each "MTrk" chunk, in order, as far as the
// chunks lie inside the data.
template <typename TrackFunction>
void ForEachTrackChunk(std::string_view smf, size_t pos, TrackFunction track) {
  // pos never exceeds the size, because the caller checked the header length and each chunk is
  // checked before pos moves past it. Without that the subtraction would wrap.
  while (smf.size() - pos >= 8) {
    const uint32_t length = BigEndian(smf, pos + 4, 4);
    const size_t body = pos + 8;
    if (length > smf.size() - body) return;
    if (smf.substr(pos, 4) == "MTrk") track(smf.substr(body, length));
    pos = body + length;
  }
}

}  // namespace

SongPrograms ProgramsOfSong(std::string_view smf) {
  SongPrograms use;
  if (smf.size() < 14 || smf.substr(0, 4) != "MThd") return use;
  const uint32_t headerLength = BigEndian(smf, 4, 4);
  if (headerLength > smf.size() - 8) return use;
  ForEachTrackChunk(smf, 8 + headerLength,
                    [&](std::string_view body) { TrackReader(body, &use).ReadAll(); });
  return use;
}

std::optional<std::string> CheckStandardMidi(std::string_view smf) {
  if (smf.empty()) return Sj("ファイルが空です。");
  if (smf.size() < 14 || smf.substr(0, 4) != "MThd") return Sj("MIDI ファイルではありません。");
  const uint32_t headerLength = BigEndian(smf, 4, 4);
  // The three 16-bit fields read below need 6 bytes; a longer header is accepted and its extra
  // bytes are skipped.
  if (headerLength < 6 || headerLength > smf.size() - 8)
    return Sj("MIDI ファイルのヘッダが壊れています。");
  const uint32_t format = BigEndian(smf, 8, 2);
  const uint32_t tracks = BigEndian(smf, 10, 2);
  const uint32_t division = BigEndian(smf, 12, 2);
  if (format > 2 || tracks == 0 || division == 0)
    return Sj("MIDI ファイルのヘッダが壊れています。");

  size_t pos = 8 + headerLength;
  uint32_t found = 0;
  // Chunks of other types are skipped without counting, and data after the last announced track is
  // not looked at.
  while (found < tracks) {
    if (smf.size() - pos < 8) return Sj("MIDI ファイルのトラックが足りません。");
    const uint32_t length = BigEndian(smf, pos + 4, 4);
    const size_t body = pos + 8;
    if (length > smf.size() - body) return Sj("MIDI ファイルが途中で切れています。");
    if (smf.substr(pos, 4) == "MTrk") {
      if (!TrackReader(smf.substr(body, length)).ReadAll())
        return Sj("MIDI ファイルのトラックが壊れています。");
      ++found;
    }
    pos = body + length;
  }
  return std::nullopt;
}

}  // namespace tavlo::platform
