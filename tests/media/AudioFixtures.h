// Small audio fixtures: songs and wave files made for a test, and where
// notes start in rendered samples (to time passes of music from the output
// itself).
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tavlo::test {

// The 16-bit samples of a raw audio file (the disk audio driver's output).
inline std::vector<int16_t> ReadSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<int16_t> samples(raw.size() / 2);
  std::memcpy(samples.data(), raw.data(), samples.size() * 2);
  return samples;
}

// A song whose passes are easy to tell apart: a short, loud piano note at
// its start, and a soft string note held to its last event at `seconds`, so
// that notes still sound when a pass ends (96 ticks a quarter note at 120
// beats a minute).
inline std::string MarkedSong(double seconds) {
  auto quantity = [](uint32_t v) {
    std::string out(1, char(v & 0x7F));
    while (v >>= 7) out.insert(out.begin(), char(0x80 | (v & 0x7F)));
    return out;
  };
  const uint32_t endTick = uint32_t(seconds * 192);
  const std::string track = quantity(0) + "\xC1\x30" + quantity(0) + "\x91\x30\x28" +
                            quantity(0) + "\x90\x3C\x7F" + quantity(24) + "\x80\x3C\x40" +
                            quantity(endTick - 24) + "\x81\x30\x40" + quantity(0) +
                            "\xFF\x2F" + std::string(1, '\0');
  std::string smf = std::string("MThd\0\0\0\x06\0\0\0\x01\0\x60", 14) + "MTrk";
  for (int shift = 24; shift >= 0; shift -= 8) smf += char(track.size() >> shift);
  return smf + track;
}

// A 44.1 kHz 16-bit stereo wave file of `formatTag` (1 is PCM) with
// `dataBytes` of a constant sample.
inline std::string WaveOfFormat(uint16_t formatTag, uint32_t dataBytes = 4000) {
  auto le = [](uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += char(v >> (8 * i));
    return out;
  };
  const std::string data(dataBytes, '\x55');
  std::string fmt = le(formatTag, 2) + le(2, 2) + le(44100, 4) + le(44100 * 4, 4) + le(4, 2) + le(16, 2);
  std::string body = "WAVE" + std::string("fmt ") + le(uint32_t(fmt.size()), 4) + fmt + "data" +
                     le(uint32_t(data.size()), 4) + data;
  return "RIFF" + le(uint32_t(body.size()), 4) + body;
}

// Seconds at which a loud note starts: a 5 ms window at least twice as loud
// as the one 10 ms before it. Later windows of the same note (within 0.2 s)
// do not count.
inline std::vector<double> NoteOnsets(const std::vector<int16_t>& samples, int channels,
                                      int frequency, int loud = 256) {
  std::vector<double> onsets;
  const size_t window = size_t(frequency) / 200;
  std::vector<int> peaks;
  for (size_t start = 0; window && (start + window) * channels <= samples.size(); start += window) {
    int peak = 0;
    for (size_t i = start * channels; i < (start + window) * channels; ++i)
      peak = std::max(peak, std::abs(int(samples[i])));
    const double at = double(start) / frequency;
    const int before = peaks.size() >= 2 ? peaks[peaks.size() - 2] : 0;
    if (peak > loud && peak >= 2 * before && (onsets.empty() || at - onsets.back() > 0.2))
      onsets.push_back(at);
    peaks.push_back(peak);
  }
  return onsets;
}

}  // namespace tavlo::test
