// Draws the programs' icons, the default title icon and the default
// catalogue picture from a few shapes: each icon as SVG and as PNG in the
// sizes of the hicolor theme, the catalogue picture as an 80 x 60 BMP, and
// the file types' icons.
//   tavloart OUTDIR    writes OUTDIR/icons/hicolor/... and OUTDIR/tavlo/defimage.bmp
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "manager/Icon_png.h"
#include "manager/Registration.h"

namespace {

// A picture is a list of filled shapes in its own units, and two paths read that list: one writes
// the shapes as SVG elements, the other samples them into RGBA pixels at a requested size. Those
// pixels become PNG data for the icons or are repacked as a BMP for the catalogue picture. main
// sends each program and title icon down both paths, adds the file types' icons supplied by the
// manager, and reports a failed write only at the end, after trying the remaining files.
struct Point {
  double x, y;
};

// A filled shape in picture units.
struct Shape {
  // The kind decides which fields count: Circle reads x, y and r, RoundRect reads those with w and
  // h, and Polygon reads only the points.
  enum class Kind { RoundRect, Circle, Polygon } kind;
  double x = 0, y = 0, w = 0, h = 0, r = 0;  // rectangle and radius, or centre and radius
  // The outline closes itself, the last point joining the first, so the first is not repeated.
  std::vector<Point> points;
  // Laid out as 0xRRGGBB; opacity comes from coverage alone.
  uint32_t rgb = 0;
};

// The helpers fill Shape by position, so a change to the order of its fields must be carried into
// all three.
Shape RoundRect(double x, double y, double w, double h, double r, uint32_t rgb) {
  return {Shape::Kind::RoundRect, x, y, w, h, r, {}, rgb};
}
Shape Circle(double cx, double cy, double r, uint32_t rgb) { return {Shape::Kind::Circle, cx, cy, 0, 0, r, {}, rgb}; }
Shape Polygon(std::vector<Point> points, uint32_t rgb) {
  return {Shape::Kind::Polygon, 0, 0, 0, 0, 0, std::move(points), rgb};
}

struct Picture {
  std::string name;
  double width, height;  // picture units
  // Back to front: a later shape covers an earlier one, in the SVG as in the pixels.
  std::vector<Shape> shapes;
};

bool Inside(const Shape& s, double px, double py) {
  switch (s.kind) {
    case Shape::Kind::Circle:
      return (px - s.x) * (px - s.x) + (py - s.y) * (py - s.y) <= s.r * s.r;
    case Shape::Kind::RoundRect: {
      if (px < s.x || py < s.y || px > s.x + s.w || py > s.y + s.h) return false;
      // Finds the nearest point of the rectangle shrunk by r on each side; the pixel is inside
      // when it lies within r of it. For RoundRect(4, 4, 56, 56, 10), (5, 5) is measured from (14,
      // 14): 81 + 81 > 100, outside. (5, 30) is measured from (14, 30): 81, inside. clamp needs
      // its low bound not above the high one, so r may be at most half the shorter side.
      const double cx = std::clamp(px, s.x + s.r, s.x + s.w - s.r);
      const double cy = std::clamp(py, s.y + s.r, s.y + s.h - s.r);
      return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= s.r * s.r;
    }
    case Shape::Kind::Polygon: {
      // Even-odd rule: each edge crossed by a ray going right from the point flips the answer. j
      // trails i and starts at the last point, which brings in the closing edge.
      bool in = false;
      for (size_t i = 0, j = s.points.size() - 1; i < s.points.size(); j = i++) {
        const Point a = s.points[i], b = s.points[j];
        // The first test fails for horizontal edges, so the division never sees a.y equal to b.y.
        if ((a.y > py) != (b.y > py) && px < (b.x - a.x) * (py - a.y) / (b.y - a.y) + a.x) in = !in;
      }
      return in;
    }
  }
  return false;
}

// RGBA pixels, 4 x 4 samples a pixel, shapes painted in order.
std::string Render(const Picture& picture, int width, int height) {
  constexpr int kSamples = 4;
  // Starting from zeros leaves a pixel that no shape touches fully transparent.
  std::string rgba(static_cast<size_t>(width) * height * 4, '\0');
  const double sx = picture.width / width, sy = picture.height / height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int j = 0; j < kSamples; ++j) {
        for (int i = 0; i < kSamples; ++i) {
          // Samples sit at the centres of a 4 x 4 grid: 0.125, 0.375, 0.625 and 0.875 of a pixel.
          // A 64-unit icon at 16 pixels has sx = 4, so pixel 0 samples 0.5, 1.5, 2.5 and 3.5.
          const double px = (x + (i + 0.5) / kSamples) * sx, py = (y + (j + 0.5) / kSamples) * sy;
          const Shape* top = nullptr;
          // The loop runs to the end on purpose, as the last hit is the topmost shape.
          for (const Shape& shape : picture.shapes)
            if (Inside(shape, px, py)) top = &shape;
          if (!top) continue;
          r += (top->rgb >> 16) & 0xFF;
          g += (top->rgb >> 8) & 0xFF;
          b += top->rgb & 0xFF;
          a += 1;
        }
      }
      char* out = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      // Colour is averaged over the covered samples only, and coverage goes into alpha. A pixel
      // half covered by one shape keeps that shape's full colour with alpha 128, so edges do not
      // darken.
      if (a > 0) {
        out[0] = static_cast<char>(std::lround(r / a));
        out[1] = static_cast<char>(std::lround(g / a));
        out[2] = static_cast<char>(std::lround(b / a));
      }
      out[3] = static_cast<char>(std::lround(255.0 * a / (kSamples * kSamples)));
    }
  }
  return rgba;
}

std::string Colour(uint32_t rgb) {
  // Exactly a hash sign, six digits and the terminator; the mask below keeps the top byte from
  // adding digits.
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", rgb & 0xFFFFFF);
  return text;
}

std::string Number(double v) {
  char text[32];
  // %g drops trailing zeros, giving 56 and 4.5, and keeps six significant digits.
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

std::string Svg(const Picture& picture) {
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    Number(picture.width) + "\" height=\"" + Number(picture.height) + "\" viewBox=\"0 0 " +
                    Number(picture.width) + " " + Number(picture.height) + "\">\n";
  for (const Shape& s : picture.shapes) {
    // This also closes the element, so each case below leaves its tag open.
    const std::string fill = " fill=\"" + Colour(s.rgb) + "\"/>\n";
    switch (s.kind) {
      case Shape::Kind::RoundRect:
        // SVG takes ry from rx when only rx is given, which yields the same circular corners as
        // Inside.
        svg += "  <rect x=\"" + Number(s.x) + "\" y=\"" + Number(s.y) + "\" width=\"" + Number(s.w) +
               "\" height=\"" + Number(s.h) + "\" rx=\"" + Number(s.r) + "\"" + fill;
        break;
      case Shape::Kind::Circle:
        svg += "  <circle cx=\"" + Number(s.x) + "\" cy=\"" + Number(s.y) + "\" r=\"" + Number(s.r) + "\"" + fill;
        break;
      case Shape::Kind::Polygon: {
        std::string points;
        for (const Point& p : s.points) points += (points.empty() ? "" : " ") + Number(p.x) + "," + Number(p.y);
        svg += "  <polygon points=\"" + points + "\"" + fill;
        break;
      }
    }
  }
  return svg + "</svg>\n";
}

// 24-bit bottom-up BMP of the picture on an opaque background.
std::string Bmp(const Picture& picture, int width, int height) {
  const std::string rgba = Render(picture, width, height);
  // BMP rows are padded to a multiple of 4 bytes: 80 pixels need 240 and no padding, 81 would need
  // 243 and take 244.
  const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  // 54 is the 14-byte file header plus the 40-byte info header. The 80 x 60 picture gives 54 + 240
  // * 60 = 14,454 bytes.
  const uint32_t size = 54 + stride * static_cast<uint32_t>(height);
  std::string bmp(size, '\0');
  // Writes the low byte first, as BMP requires, whatever the byte order of the machine. Header
  // fields not put below stay zero, which for compression means uncompressed.
  const auto put = [&](size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) bmp[at + i] = static_cast<char>(v >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put(2, size, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, static_cast<uint32_t>(width), 4);
  // A positive height declares the rows bottom-up, so it belongs together with the row flip in the
  // copy loop.
  put(22, static_cast<uint32_t>(height), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  put(34, stride * static_cast<uint32_t>(height), 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const char* in = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      char* out = &bmp[54 + static_cast<size_t>(height - 1 - y) * stride + static_cast<size_t>(x) * 3];
      // BMP stores blue, green, red. Alpha is dropped, so the picture has to cover its whole area;
      // an untouched pixel would come out black.
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  }
  return bmp;
}

constexpr uint32_t kNavy = 0x2E4A7D, kPaper = 0xF4EBD0, kSun = 0xF2B33D, kHill = 0x5E9E55, kDarkHill = 0x467A40,
                   kRed = 0xE5553A, kGreen = 0x3C7A5A, kShelf = 0x23473A, kWhite = 0xFFFFFF, kMist = 0xDCE4F2;

// The player: a picture screen with a message line and a start button.
Picture Player() {
  return {"io.github.tavlo.TavloRun", 64, 64,
          {RoundRect(4, 4, 56, 56, 10, kNavy), RoundRect(10, 11, 44, 32, 3, kPaper), Circle(43, 20, 4.5, kSun),
           Polygon({{12, 41}, {12, 34}, {22, 27}, {32, 35}, {41, 30}, {52, 37}, {52, 41}}, kHill),
           RoundRect(10, 47, 24, 6, 2, kMist), Circle(46, 49, 9, kRed),
           Polygon({{43, 44}, {43, 54}, {51.5, 49}}, kWhite)}};
}

// The manager: title packages standing on a shelf.
Picture Manager() {
  // The three packages end at y = 48 (15 + 33, 20 + 28, 12 + 36), exactly where the shelf begins;
  // moving one means adjusting its height too.
  return {"io.github.tavlo.TavloDesk", 64, 64,
          {RoundRect(4, 4, 56, 56, 10, kGreen), RoundRect(12, 15, 12, 33, 2, kPaper), RoundRect(26, 20, 11, 28, 2, kSun),
           RoundRect(39, 12, 13, 36, 2, kRed), RoundRect(14, 19, 8, 6, 1, kNavy), RoundRect(41, 16, 9, 6, 1, kWhite),
           RoundRect(9, 48, 46, 5, 2, kShelf)}};
}

// A title without an icon of its own: a page with a picture and two lines.
Picture Title() {
  // The grey polygon reaches 1.5 units beyond the white page on its straight sides and shows as
  // its outline. The light triangle fills the cut corner as a fold.
  return {"io.github.tavlo.Title", 64, 64,
          {Polygon({{12, 4.5}, {42.6, 4.5}, {53.5, 15.4}, {53.5, 59.5}, {12, 59.5}}, 0x5A5A5A),
           Polygon({{13.5, 6}, {42, 6}, {52, 16}, {52, 58}, {13.5, 58}}, kWhite),
           Polygon({{42, 6}, {42, 16}, {52, 16}}, 0xC8C8C8), RoundRect(19, 21, 28, 20, 2, kNavy),
           Circle(40, 27, 3, kSun), Polygon({{19.5, 40.5}, {19.5, 35}, {27, 30}, {35, 36}, {46.5, 32}, {46.5, 40.5}}, kHill),
           RoundRect(19, 46, 28, 3, 1.5, 0x9AA7BD), RoundRect(19, 51, 20, 3, 1.5, 0x9AA7BD)}};
}

// The catalogue picture of a title without one: hills under a sun.
Picture Catalogue() {
  // The first rectangle has no radius and fills all 80 x 60 units, giving Bmp the opaque
  // background it relies on.
  return {"defimage", 80, 60,
          {RoundRect(0, 0, 80, 60, 0, kMist), Circle(60, 16, 7, kSun),
           Polygon({{0, 60}, {0, 40}, {18, 30}, {34, 42}, {50, 34}, {80, 48}, {80, 60}}, kHill),
           Polygon({{0, 60}, {0, 50}, {26, 44}, {52, 54}, {80, 51}, {80, 60}}, kDarkHill)}};
}

bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::error_code ec;
  // The error is not examined here: without the folder the file cannot be opened, and the failed
  // stream makes the result false.
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("Usage: tavloart OUTDIR\n", stderr);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  bool ok = true;
  for (const Picture& icon : {Player(), Manager(), Title()}) {
    const std::filesystem::path hicolor = out / "icons" / "hicolor";
    // WriteFile stands left of && so that it still runs after an earlier failure; the other way
    // round, one failure would skip the remaining files.
    ok = WriteFile(hicolor / "scalable" / "apps" / (icon.name + ".svg"), Svg(icon)) && ok;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
      const std::string folder = std::to_string(size) + "x" + std::to_string(size);
      const std::string png = tavlo::manager::EncodePng(static_cast<uint32_t>(size), static_cast<uint32_t>(size),
                                               Render(icon, size, size));
      ok = WriteFile(hicolor / folder / "apps" / (icon.name + ".png"), png) && ok;
    }
  }
  // The file types' icons, the same the manager registers for the user.
  for (const auto& type : tavlo::manager::FileTypes()) {
    std::string name(type.MimeType);
    // The slash of a MIME type would otherwise split the name into a folder and a file; icon
    // themes use a dash in its place.
    std::replace(name.begin(), name.end(), '/', '-');
    ok = WriteFile(out / "icons" / "hicolor" / "32x32" / "mimetypes" / (name + ".png"), tavlo::manager::FileTypeIconPng(type)) && ok;
  }
  // The size equals the picture's units, so one unit is one pixel.
  ok = WriteFile(out / "tavlo" / "defimage.bmp", Bmp(Catalogue(), 80, 60)) && ok;
  if (!ok) std::fprintf(stderr, "tavloart: cannot write below %s\n", out.string().c_str());
  return ok ? 0 : 1;
}
