// demoart: draws the demo title's pictures and composes its music and
// sounds. Everything is made from code so the demo carries no binary files.
//   demoart OUTPUT_FOLDER
//   demoart --script SOURCE.utf8 TITLE.tvs   (UTF-8 script -> Shift-JIS, CR LF)
#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <zlib.h>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Picture {
  int width, height;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, row 0 at the top
  // Pictures start white unless a fill is given. Character and Flower pass magenta instead.
  Picture(int w, int h, uint32_t fill = 0xFFFFFF) : width(w), height(h), pixels(size_t(w) * h, fill) {}
  // There is no range check here, so callers must keep x and y inside the picture. Shapes that may
  // cross an edge go through set, which drops the pixels outside.
  uint32_t& at(int x, int y) { return pixels[size_t(y) * width + x]; }
  void set(int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < width && y < height) at(x, y) = c;
  }
};

// Values outside 0 to 255 are clamped before they are shifted. Without that, a red of 300 would
// spill into the byte above it, and a negative value would set bits in the other channels.
uint32_t Rgb(int r, int g, int b) {
  auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
  return (uint32_t(clamp(r)) << 16) | (uint32_t(clamp(g)) << 8) | uint32_t(clamp(b));
}

// Blends channel by channel: t = 0 gives a and t = 1 gives b. The 0.5 rounds to the nearest whole
// number before the cast cuts the fraction. Channels 60 and 255 with t = 0.4 give 36 + 102 + 0.5,
// so 138.
uint32_t Mix(uint32_t a, uint32_t b, double t) {
  auto ch = [&](int shift) {
    return int(((a >> shift) & 0xFF) * (1 - t) + ((b >> shift) & 0xFF) * t + 0.5);
  };
  return Rgb(ch(16), ch(8), ch(0));
}

// The right and bottom edges are excluded, so rectangles that share a coordinate meet without
// overlapping: 0 to 40 and 40 to 80 cover 80 rows.
void FillRect(Picture& p, int x0, int y0, int x1, int y1, uint32_t c) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) p.set(x, y, c);
}

// Unlike FillRect this includes both ends, so a radius of 45 spans 91 pixels. The radii must be
// above zero, since the offsets are divided by them.
void FillEllipse(Picture& p, int cx, int cy, int rx, int ry, uint32_t c) {
  for (int y = cy - ry; y <= cy + ry; ++y)
    for (int x = cx - rx; x <= cx + rx; ++x) {
      const double dx = double(x - cx) / rx, dy = double(y - cy) / ry;
      if (dx * dx + dy * dy <= 1.0) p.set(x, y, c);
    }
}

void VerticalGradient(Picture& p, int y0, int y1, uint32_t top, uint32_t bottom) {
  for (int y = y0; y < y1; ++y) {
    // The divisor is one less than the number of rows, so the last row gets exactly the bottom
    // colour: for rows 0 to 299 it is 299, and row 299 has t = 1. The max keeps a band of one row
    // from dividing by zero.
    const uint32_t c = Mix(top, bottom, double(y - y0) / std::max(1, y1 - y0 - 1));
    for (int x = 0; x < p.width; ++x) p.at(x, y) = c;
  }
}

// The bytes are written low end first, as BMP and WAV want them, whatever the byte order of the
// machine. Put32BE does the reverse for PNG and MIDI.
void Put16(std::string& s, uint32_t v) { s += char(v & 0xFF); s += char((v >> 8) & 0xFF); }
void Put32(std::string& s, uint32_t v) { Put16(s, v & 0xFFFF); Put16(s, v >> 16); }
void Put32BE(std::string& s, uint32_t v) {
  s += char(v >> 24); s += char((v >> 16) & 0xFF); s += char((v >> 8) & 0xFF); s += char(v & 0xFF);
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that the file is closed even after a short write. Its result counts too,
  // because buffered bytes may reach the disk only then.
  return std::fclose(f) == 0 && ok;
}

// 24-bit bottom-up BMP.
std::string EncodeBmp(const Picture& p) {
  // BMP rows are padded to a multiple of four bytes. A width of 5 needs 15 bytes, and (15 + 3) &
  // ~3 makes that 16.
  const int stride = (p.width * 3 + 3) & ~3;
  std::string s;
  s += "BM";
  // The pixels follow a 14-byte file header and a 40-byte info header, hence the 54 here and in
  // the offset below. A 640 by 480 picture gives 54 + 921600 = 921654 bytes.
  Put32(s, 54 + stride * p.height);
  Put32(s, 0);
  Put32(s, 54);
  Put32(s, 40);
  Put32(s, p.width);
  // A positive height tells readers that the bottom row comes first, so it has to agree with the
  // loop below, which runs from the last row up.
  Put32(s, p.height);
  Put16(s, 1);
  Put16(s, 24);
  Put32(s, 0);
  Put32(s, stride * p.height);
  Put32(s, 2835);
  Put32(s, 2835);
  Put32(s, 0);
  Put32(s, 0);
  for (int y = p.height - 1; y >= 0; --y) {
    const size_t rowStart = s.size();
    for (int x = 0; x < p.width; ++x) {
      const uint32_t c = p.pixels[size_t(y) * p.width + x];
      // BMP stores blue, green, red, the opposite of the order EncodePng uses.
      s += char(c & 0xFF);
      s += char((c >> 8) & 0xFF);
      s += char((c >> 16) & 0xFF);
    }
    while (s.size() - rowStart < size_t(stride)) s += '\0';
  }
  return s;
}

// The length counts the data alone, while the checksum covers the type and the data. The type must
// be four characters long, as exactly four bytes are taken from it.
void PngChunk(std::string& out, const char* type, const std::string& data) {
  Put32BE(out, uint32_t(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  Put32BE(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

std::string EncodePng(const Picture& p) {
  std::string raw;
  for (int y = 0; y < p.height; ++y) {
    // Each PNG row starts with a filter byte, and 0 means the row is stored unfiltered. The 80 by
    // 80 flower thus takes 80 * (1 + 240) = 19280 bytes before compression.
    raw += '\0';
    for (int x = 0; x < p.width; ++x) {
      const uint32_t c = p.pixels[size_t(y) * p.width + x];
      raw += char((c >> 16) & 0xFF);
      raw += char((c >> 8) & 0xFF);
      raw += char(c & 0xFF);
    }
  }
  // compressBound gives the largest size the result can have, so the buffer has room enough.
  // compress2 then puts the true length into size, and the resize below cuts off the rest.
  uLongf size = compressBound(uLong(raw.size()));
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
            reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 9);
  packed.resize(size);
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  Put32BE(ihdr, p.width);
  Put32BE(ihdr, p.height);
  ihdr += char(8);  // bit depth
  ihdr += char(2);  // truecolour
  // The three zeros are the compression method, the filter method and no interlacing.
  ihdr += std::string(3, '\0');
  PngChunk(out, "IHDR", ihdr);
  PngChunk(out, "IDAT", packed);
  PngChunk(out, "IEND", "");
  return out;
}

// Pictures.

Picture Garden() {
  Picture p(640, 480);
  // The sky ends at row 300, where the grass begins. The thin strip drawn last covers that seam
  // and the trunks that cross it.
  VerticalGradient(p, 0, 300, Rgb(120, 180, 250), Rgb(230, 240, 255));
  VerticalGradient(p, 300, 480, Rgb(90, 170, 80), Rgb(40, 110, 40));
  FillEllipse(p, 520, 80, 45, 45, Rgb(255, 230, 120));  // sun
  for (int i = 0; i < 6; ++i) {                        // trees
    const int x = 40 + i * 110;
    FillRect(p, x - 6, 250, x + 6, 320, Rgb(110, 70, 40));
    // The crown is drawn after its trunk and hides the top of it: it reaches down to row 275,
    // while the trunk starts at 250. Red grows by 8 per tree, from 40 to 80, so the trees differ a
    // little.
    FillEllipse(p, x, 230, 40, 45, Rgb(40 + i * 8, 130, 50));
  }
  FillRect(p, 0, 300, 640, 303, Rgb(70, 140, 60));
  return p;
}

Picture Night() {
  Picture p(640, 480);
  VerticalGradient(p, 0, 480, Rgb(10, 10, 50), Rgb(40, 30, 90));
  // The seed is fixed, so each run draws the same stars. The arithmetic is unsigned and wraps
  // round on overflow, which the generator relies on.
  uint32_t seed = 12345;
  for (int i = 0; i < 160; ++i) {
    seed = seed * 1103515245 + 12345;
    // The low bits of such a generator repeat after a few steps, so they are shifted out before
    // the remainder is taken.
    const int x = (seed >> 8) % 640;
    seed = seed * 1103515245 + 12345;
    const int y = (seed >> 8) % 360;
    p.set(x, y, Rgb(255, 255, 220));
  }
  FillEllipse(p, 120, 90, 38, 38, Rgb(250, 250, 210));  // moon
  // A second disc, close to the colour of the sky and moved 18 right and 10 up, covers part of the
  // moon and leaves a crescent.
  FillEllipse(p, 138, 80, 34, 34, Rgb(20, 18, 65));
  FillRect(p, 0, 400, 640, 480, Rgb(15, 15, 30));
  return p;
}

// A figure on magenta, which the script leaves out with a colour key.
Picture Character() {
  // FillEllipse and FillRect do not blend at the edges, so the background stays exactly 0xFF00FF
  // right up to the figure and the colour key can match all of it.
  Picture p(160, 240, 0xFF00FF);
  FillEllipse(p, 80, 50, 34, 38, Rgb(250, 220, 190));   // face
  // The order of the calls matters, as later shapes cover earlier ones: the hair has to come after
  // the face to hide its top.
  FillEllipse(p, 80, 28, 38, 22, Rgb(60, 40, 30));      // hair
  FillEllipse(p, 67, 55, 4, 5, Rgb(30, 30, 30));        // eyes
  FillEllipse(p, 93, 55, 4, 5, Rgb(30, 30, 30));
  FillRect(p, 72, 72, 88, 75, Rgb(200, 80, 80));         // mouth
  FillRect(p, 40, 92, 120, 200, Rgb(220, 80, 120));      // dress
  FillRect(p, 52, 200, 68, 238, Rgb(250, 220, 190));     // legs
  FillRect(p, 92, 200, 108, 238, Rgb(250, 220, 190));
  return p;
}

// Three states stacked: normal, under the mouse, pressed.
Picture Button(uint32_t face) {
  Picture p(120, 120);
  // For the red face (200, 60, 60) this gives (222, 138, 138) for the state under the mouse and
  // (130, 39, 39) for the pressed one.
  const uint32_t states[3] = {face, Mix(face, 0xFFFFFF, 0.4), Mix(face, 0x000000, 0.35)};
  for (int s = 0; s < 3; ++s) {
    FillRect(p, 0, s * 40, 120, s * 40 + 40, Rgb(30, 30, 30));
    // The face is two pixels smaller on each side than the dark rectangle beneath it, which leaves
    // that as a border. A state takes 40 rows, so the three fill the 120.
    FillRect(p, 2, s * 40 + 2, 118, s * 40 + 38, states[s]);
    FillEllipse(p, 60, s * 40 + 20, 12, 12, 0xFFFFFF);
  }
  return p;
}

// A flower on magenta for the picture plug-in (PNG) and colour keys.
Picture Flower() {
  Picture p(80, 80, 0xFF00FF);
  FillRect(p, 38, 40, 42, 80, Rgb(40, 140, 50));       // stem
  FillEllipse(p, 28, 62, 10, 5, Rgb(60, 170, 60));     // leaf
  for (int k = 0; k < 6; ++k) {                         // petals
    // The petals stand 60 degrees apart on a circle of radius 16 round (40, 30), the first at (56,
    // 30). The heart is drawn after them to cover the place where they overlap.
    const double a = k * kPi / 3;
    FillEllipse(p, 40 + int(16 * std::cos(a)), 30 + int(16 * std::sin(a)), 11, 11, Rgb(250, 120, 160));
  }
  FillEllipse(p, 40, 30, 9, 9, Rgb(255, 220, 60));     // heart
  return p;
}

// Backgrounds of the message and selection windows: a dark panel with a
// light border.
Picture Frame(int w, int h, uint32_t top, uint32_t bottom) {
  Picture p(w, h, Rgb(230, 230, 245));
  // The 3-pixel border is what remains of the fill colour. Inside it the rows run from 3 to h - 4,
  // so dividing by h - 7 gives t = 1 on the last: for h = 110 that is row 106, and 103 / 103. The
  // height must be above 7.
  for (int y = 3; y < h - 3; ++y) FillRect(p, 3, y, w - 3, y + 1, Mix(top, bottom, (y - 3) / double(h - 7)));
  return p;
}

// UserWindow1: a small map with a path and a marker.
Picture Map() {
  Picture p(160, 120, Rgb(235, 220, 170));
  FillRect(p, 0, 0, 160, 2, Rgb(120, 90, 50));
  FillRect(p, 0, 118, 160, 120, Rgb(120, 90, 50));
  FillRect(p, 0, 0, 2, 120, Rgb(120, 90, 50));
  FillRect(p, 158, 0, 160, 120, Rgb(120, 90, 50));
  FillEllipse(p, 120, 35, 25, 18, Rgb(90, 150, 220));    // lake
  for (int i = 0; i < 5; ++i) FillEllipse(p, 25 + i * 12, 30 + (i % 2) * 8, 8, 10, Rgb(60, 130, 60));  // forest
  // The path climbs one pixel for every four columns, from (20, 90) to (139, 61). At x = 80 it is
  // at 90 - 15 = 75, which is where the marker is centred. The second loop draws it one row lower
  // to make it two pixels thick.
  for (int x = 20; x < 140; ++x) p.set(x, 90 - (x - 20) / 4, Rgb(150, 100, 60));  // path
  for (int x = 20; x < 140; ++x) p.set(x, 91 - (x - 20) / 4, Rgb(150, 100, 60));
  FillEllipse(p, 80, 75, 5, 5, Rgb(220, 40, 40));       // you are here
  return p;
}

// UserWindow2: a clock face.
Picture Clock() {
  Picture p(160, 120, Rgb(250, 245, 235));
  FillEllipse(p, 80, 60, 52, 52, Rgb(90, 60, 40));
  // The lighter disc has a radius 4 smaller than the one below it, and the difference shows as the
  // rim.
  FillEllipse(p, 80, 60, 48, 48, Rgb(255, 255, 250));
  for (int h = 0; h < 12; ++h) {
    const double a = h * kPi / 6;
    // Sine goes with x and minus cosine with y, so hour 0 is at the top and the hours run
    // clockwise: 0 lies at (80, 20) and 3 at (120, 60).
    FillEllipse(p, 80 + int(40 * std::sin(a)), 60 - int(40 * std::cos(a)), 2, 2, Rgb(60, 40, 30));
  }
  for (int r = 0; r < 30; ++r) p.set(80 + r * 7 / 10, 60 - r * 7 / 10, Rgb(30, 30, 30));  // hands
  for (int r = 0; r < 22; ++r) p.set(80 - r, 60, Rgb(30, 30, 30));
  FillEllipse(p, 80, 60, 3, 3, Rgb(200, 50, 50));
  return p;
}

// UserWindow3: a status bar background.
Picture Panel() {
  Picture p(240, 60, Rgb(60, 80, 60));
  FillRect(p, 2, 2, 238, 58, Rgb(30, 50, 35));
  return p;
}

// Big block letters for the title picture: 5 x 7 cells per letter.
void BlockText(Picture& p, int x, int y, int cell, const char* text, uint32_t c) {
  struct Glyph { char ch; const char* rows[7]; };
  static const Glyph glyphs[] = {
      {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
      {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
      {'V', {"#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."}},
      {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
      {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
      {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
      {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
      {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
  };
  // A letter takes six cells, five for its shape and one for the gap. A character without a glyph
  // draws nothing but still moves x on, so new text may need a new entry in the table.
  for (const char* t = text; *t; ++t, x += 6 * cell) {
    for (const Glyph& g : glyphs) {
      if (g.ch != *t) continue;
      for (int r = 0; r < 7; ++r)
        for (int col = 0; col < 5; ++col)
          if (g.rows[r][col] == '#') FillRect(p, x + col * cell, y + r * cell, x + (col + 1) * cell, y + (r + 1) * cell, c);
    }
  }
}

Picture Title() {
  Picture p(640, 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      // The product of sine and cosine stays between -1 and 1, so t stays between 0 and 1 as Mix
      // expects.
      const double t = 0.5 + 0.5 * std::sin(x / 40.0) * std::cos(y / 30.0);
      p.at(x, y) = Mix(Rgb(250, 200, 120), Rgb(200, 80, 140), t);
    }
  FillRect(p, 120, 180, 520, 300, Rgb(255, 250, 240));
  FillRect(p, 124, 184, 516, 296, Rgb(120, 40, 90));
  // Five letters at cell 8 are 5 * 48 - 8 = 232 pixels wide, so starting at 204 centres them on
  // 320. The line below is 4 * 18 - 3 = 69 wide and starts at 286 for the same reason. If a text
  // or cell size changes, its x must be worked out again.
  BlockText(p, 204, 198, 8, "TAVLO", Rgb(255, 230, 150));
  BlockText(p, 286, 266, 3, "DEMO", Rgb(255, 255, 255));
  return p;
}

// Sounds: 16-bit mono PCM.
std::string EncodeWav(const std::vector<int16_t>& samples, int rate) {
  std::string s = "RIFF";
  // The size leaves out the 8 bytes of "RIFF" and the size field itself: 36 bytes of the 44-byte
  // header remain, plus two per sample.
  Put32(s, 36 + uint32_t(samples.size() * 2));
  s += "WAVEfmt ";
  Put32(s, 16);
  // PCM format and then one channel. The bytes per second and the 2 bytes per sample frame below
  // follow from one channel of 16 bits, so these fields have to change together.
  Put16(s, 1);
  Put16(s, 1);
  Put32(s, rate);
  Put32(s, rate * 2);
  Put16(s, 2);
  Put16(s, 16);
  s += "data";
  Put32(s, uint32_t(samples.size() * 2));
  // The cast keeps the two's complement bits of negative samples, so -1 is written as FF FF.
  for (int16_t v : samples) Put16(s, uint16_t(v));
  return s;
}

std::vector<int16_t> Chime(int rate) {
  // Six tenths of a second, which is 13230 samples at 22050 per second.
  std::vector<int16_t> out(rate * 6 / 10);
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = double(i) / rate;
    const double env = std::exp(-t * 6);
    // The weights add up to 0.8, so the result times 20000 stays within 16000 and fits a 16-bit
    // sample. By the end the envelope has fallen to about 0.03, so the sound does not break off
    // sharply.
    const double v = 0.5 * std::sin(2 * kPi * 880 * t) + 0.3 * std::sin(2 * kPi * 1320 * t);
    out[i] = int16_t(v * env * 20000);
  }
  return out;
}

std::vector<int16_t> Click(int rate) {
  // A twentieth of a second, 1102 samples at 22050. The peak stays below 24000, and the steep
  // decay leaves about 2 percent of it at the end.
  std::vector<int16_t> out(rate / 20);
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = double(i) / rate;
    out[i] = int16_t(std::sin(2 * kPi * 1800 * t) * std::exp(-t * 80) * 24000);
  }
  return out;
}

// Music: a short melody, standard MIDI file format 0.
void VarLen(std::string& s, uint32_t v) {
  // A 32-bit value needs at most five groups of seven bits.
  char buf[5];
  int n = 0;
  // The groups are collected from the low end and then written out backwards, highest first. The
  // top bit marks the bytes that have another after them, so the lowest group goes without it: 480
  // becomes 83 60, and 240 becomes 81 70.
  buf[n++] = char(v & 0x7F);
  while (v >>= 7) buf[n++] = char((v & 0x7F) | 0x80);
  while (n) s += buf[--n];
}

std::string Melody() {
  const int notes[] = {67, 69, 71, 72, 74, 72, 71, 69, 67, 64, 65, 67, 69, 67, 65, 64, 62, 64, 67, 72};
  // Lengths in quarters, matched to the notes by position. The loop below counts by notes, so this
  // array needs an entry for each of them. The 26 quarters last 13 seconds at the tempo set below.
  const int lengths[] = {1, 1, 1, 1, 2, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 2, 1, 1, 4};
  std::string track;
  // In a MIDI track each event is preceded by the time since the one before it. The zeros here and
  // below mean "at once".
  VarLen(track, 0);
  track += "\xFF\x51\x03\x07\xA1\x20";  // 500000 us per quarter
  VarLen(track, 0);
  track += "\xC0\x0B";                  // vibraphone
  const uint32_t quarter = 240;
  for (size_t i = 0; i < std::size(notes); ++i) {
    VarLen(track, 0);
    track += char(0x90);
    track += char(notes[i]);
    track += char(90);
    // The wait before the note-off is the length of the note: 240 ticks for one quarter, 960 for
    // the last note. The next note-on waits 0, so the melody has no gaps.
    VarLen(track, quarter * lengths[i]);
    track += char(0x80);
    track += char(notes[i]);
    track += char(0);
  }
  VarLen(track, 0);
  track += "\xFF\x2F";
  // The end-of-track event is FF 2F 00. Its zero is added by itself, because appending a string
  // literal stops at the first zero byte. The header bytes below are written singly for the same
  // reason.
  track += '\0';
  std::string s = "MThd";
  Put32BE(s, 6);
  s += '\0'; s += '\0';  // format 0
  s += '\0'; s += '\1';  // one track
  s += char(quarter >> 8); s += char(quarter & 0xFF);
  s += "MTrk";
  // The length stands before the data, which is why the whole track is built first.
  Put32BE(s, uint32_t(track.size()));
  s += track;
  return s;
}

// The bytes are appended to what the string already holds, so the caller passes an empty one.
bool ReadFile(const std::string& path, std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  std::fclose(f);
  return true;
}

// The script as titles store it: Shift-JIS with CR LF line ends.
int ConvertScript(const std::string& source, const std::string& target) {
  std::string utf8;
  if (!ReadFile(source, utf8)) {
    std::fprintf(stderr, "demoart: cannot read %s\n", source.c_str());
    return 1;
  }
  std::string lines;
  for (char c : utf8) {
    // Existing carriage returns are dropped and one is put before each line feed, so sources with
    // LF and with CR LF ends give the same result and none is doubled.
    if (c == '\r') continue;
    if (c == '\n') lines += '\r';
    lines += c;
  }
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return 1;
  // No character takes more bytes in CP932 than in UTF-8, so twice the input leaves ample room.
  // The unused tail is cut off after the conversion.
  std::string out(lines.size() * 2 + 16, '\0');
  char* in = lines.data();
  size_t inLeft = lines.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  // iconv moves the pointers and lowers the counts as it goes. After a failure, inLeft therefore
  // tells where it stopped, and after success dstLeft tells how much of out was not used.
  const size_t rc = iconv(cd, &in, &inLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) {
    std::fprintf(stderr, "demoart: %s holds a character Shift-JIS cannot write (byte %zu)\n",
                 source.c_str(), lines.size() - inLeft);
    return 1;
  }
  out.resize(out.size() - dstLeft);
  return WriteFile(target, out) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--script") return ConvertScript(argv[2], argv[3]);
  if (argc != 2) {
    std::fprintf(stderr, "usage: demoart OUTPUT_FOLDER | demoart --script SOURCE TITLE.tvs\n");
    return 2;
  }
  const std::string dir = argv[1];
  // The initialiser builds all the files in memory before the first is written. EncodeWav is given
  // the same rate as the sound it encodes, otherwise pitch and length would be off.
  struct Output {
    const char* name;
    std::string bytes;
  } outputs[] = {
      {"title.bmp", EncodeBmp(Title())},
      {"garden.bmp", EncodeBmp(Garden())},
      {"night.bmp", EncodeBmp(Night())},
      {"chara.bmp", EncodeBmp(Character())},
      {"button_red.bmp", EncodeBmp(Button(Rgb(200, 60, 60)))},
      {"button_blue.bmp", EncodeBmp(Button(Rgb(60, 90, 200)))},
      {"flower.png", EncodePng(Flower())},
      {"msgframe.bmp", EncodeBmp(Frame(520, 110, Rgb(30, 30, 80), Rgb(60, 50, 110)))},
      {"selframe.bmp", EncodeBmp(Frame(400, 100, Rgb(70, 30, 60), Rgb(110, 50, 80)))},
      {"map.bmp", EncodeBmp(Map())},
      {"clock.bmp", EncodeBmp(Clock())},
      {"panel.bmp", EncodeBmp(Panel())},
      {"melody.mid", Melody()},
      {"chime.wav", EncodeWav(Chime(22050), 22050)},
      {"click.wav", EncodeWav(Click(22050), 22050)},
  };
  // The first failure ends the run, and files written before it stay. WriteFile creates no
  // folders, so the output folder must exist already.
  for (const auto& out : outputs) {
    if (!WriteFile(dir + "/" + out.name, out.bytes)) {
      std::fprintf(stderr, "demoart: cannot write %s/%s\n", dir.c_str(), out.name);
      return 1;
    }
  }
  return 0;
}
