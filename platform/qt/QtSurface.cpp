/*
 * Implements a drawing surface on a 32-bit QImage: pixel blocks in and out, fills, copies, text
 * and PNG output. Block transfers are first cut to the picture by ClipBlock, then copied row by
 * row; CopyPixels sets the alpha byte on the way in and clears it on the way out. Measuring,
 * drawing and ink bounds take their glyphs from the same cached face and add up the same advances,
 * so their results agree. SetFont drops that face, and the next call that needs it looks it up
 * again.
 */
#include "platform/qt/QtSurface.h"

#include <QGlyphRun>
#include <QPainter>
#include <QSaveFile>
#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/Cp932.h"
#include "platform/qt/QtText.h"

namespace tavlo::platform {
namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

QRgb ToQRgb(TColor color) { return kOpaque | ColorToPixel(ColorToRGB(color)); }

QImage WhiteImage(int width, int height) {
  // Negative sizes become 0. If either side is 0 the image is null, and both its width and height
  // then read 0.
  QImage image(std::max(0, width), std::max(0, height), QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

// The part of a w x h block at (x, y) that lies inside a width x height
// picture, as offsets into the block and the clipped size.
struct Clip {
  int skipX = 0, skipY = 0, w = 0, h = 0;
  // ClipBlock does not clamp, so a block wholly outside gives a negative size; test this before
  // using w or h.
  bool Empty() const { return w <= 0 || h <= 0; }
};

Clip ClipBlock(int x, int y, int w, int h, int width, int height) {
  Clip clip;
  clip.skipX = std::max(0, -x);
  clip.skipY = std::max(0, -y);
  // Example: x = -3, w = 10 in a picture 5 wide gives skipX = 3 and w = min(10, 8) - 3 = 5. With x
  // = 20 the result is min(10, -15) = -15, which is empty.
  clip.w = std::min(w, width - x) - clip.skipX;
  clip.h = std::min(h, height - y) - clip.skipY;
  return clip;
}

// t[i] = (s[i] & keep) | set for n pixels; the rows of a picture never
// overlap the caller's rows.
void CopyPixels(const uint32_t* __restrict s, uint32_t* __restrict t, int n, uint32_t keep, uint32_t set) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i mask = _mm_set1_epi32(static_cast<int>(keep));
  const __m128i bits = _mm_set1_epi32(static_cast<int>(set));
  // Four pixels at a time, with unaligned loads and stores because a clipped row can start at any
  // pixel. For n = 10 this handles 8 and the plain loop the last 2; without SSE2 the plain loop
  // does them all.
  for (; i + 4 <= n; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t + i), _mm_or_si128(_mm_and_si128(v, mask), bits));
  }
#endif
  for (; i < n; ++i) t[i] = (s[i] & keep) | set;
}

}  // namespace

QImageSurface::QImageSurface(int width, int height) : image_(WhiteImage(width, height)) {}

// Looked up on first use: a surface that never writes text never loads the
// font database.
TextFace& QImageSurface::Face() const {
  if (!face_) face_ = FaceFor(spec_);
  return *face_;
}

void QImageSurface::SetSize(int width, int height) { image_ = WhiteImage(width, height); }

void QImageSurface::PutPixels(int x, int y0, int w, int h, const uint32_t* const* rows) {
  const Clip clip = ClipBlock(x, y0, w, h, Width(), Height());
  if (clip.Empty()) return;
  uchar* const bits = image_.bits();  // detaches once, not for every row
  const qsizetype stride = image_.bytesPerLine();
  for (int j = 0; j < clip.h; ++j) {
    // rows is indexed from the top of the unclipped block, so pointers to rows outside the picture
    // are not read.
    const uint32_t* source = rows[clip.skipY + j] + clip.skipX;
    auto* target = reinterpret_cast<uint32_t*>(bits + (y0 + clip.skipY + j) * stride) + x + clip.skipX;
    // Whatever the caller has in the top byte, the stored alpha becomes 0xFF: 0x00112233 is kept
    // as 0xFF112233.
    CopyPixels(source, target, clip.w, 0xFFFFFFFFu, kOpaque);
  }
}

void QImageSurface::GetPixels(int x, int y0, int w, int h, uint32_t* const* rows) const {
  const Clip clip = ClipBlock(x, y0, w, h, Width(), Height());
  // Pixels of the block that lie outside the picture are left as they are in the caller's rows.
  if (clip.Empty()) return;
  const uchar* const bits = image_.constBits();
  const qsizetype stride = image_.bytesPerLine();
  for (int j = 0; j < clip.h; ++j) {
    const auto* source =
        reinterpret_cast<const uint32_t*>(bits + (y0 + clip.skipY + j) * stride) + x + clip.skipX;
    CopyPixels(source, rows[clip.skipY + j] + clip.skipX, clip.w, 0x00FFFFFFu, 0);
  }
}

void QImageSurface::FillRect(int x, int y, int w, int h, TColor color) {
  if (w <= 0 || h <= 0) return;
  const QRect area = QRect(x, y, w, h).intersected(image_.rect());
  if (area.isEmpty()) return;
  const QRgb value = ToQRgb(color);
  for (int row = area.top(); row <= area.bottom(); ++row) {
    auto* line = reinterpret_cast<QRgb*>(image_.scanLine(row));
    // right() is the last column inside, so the end is one past it: x = 2, w = 3 fills columns 2
    // to 4.
    std::fill(line + area.left(), line + area.right() + 1, value);
  }
}

void QImageSurface::CopyRect(const Surface& source, int sx, int sy, int w, int h, int dx, int dy) {
  if (w <= 0 || h <= 0) return;
  // Clip against the source, then against the target.
  const Clip fromSource = ClipBlock(sx, sy, w, h, source.Width(), source.Height());
  if (fromSource.Empty()) return;
  // What is cut from the source's left or top also shifts the target, so each pixel keeps its
  // place: sx = -2, dx = 10, w = 8 becomes sx = 0, dx = 12, w = 6 if the source is wide enough.
  // The second clip does the same the other way round and can only shrink the block.
  sx += fromSource.skipX, dx += fromSource.skipX, w = fromSource.w;
  sy += fromSource.skipY, dy += fromSource.skipY, h = fromSource.h;
  const Clip toTarget = ClipBlock(dx, dy, w, h, Width(), Height());
  if (toTarget.Empty()) return;
  sx += toTarget.skipX, dx += toTarget.skipX, w = toTarget.w;
  sy += toTarget.skipY, dy += toTarget.skipY, h = toTarget.h;

  if (const auto* qsource = dynamic_cast<const QImageSurface*>(&source)) {
    // A copy first, so that overlapping moves within one picture work.
    const QImage block = qsource->image_.copy(sx, sy, w, h);
    for (int j = 0; j < h; ++j) {
      const auto* from = reinterpret_cast<const QRgb*>(block.constScanLine(j));
      std::copy(from, from + w, reinterpret_cast<QRgb*>(image_.scanLine(dy + j)) + dx);
    }
    return;
  }
  // Other kinds of surface go through the pixel interface, with one buffer for the block and a
  // pointer to each of its rows.
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  std::vector<uint32_t*> rows(h);
  for (int j = 0; j < h; ++j) rows[j] = pixels.data() + static_cast<size_t>(j) * w;
  source.GetPixels(sx, sy, w, h, rows.data());
  PutPixels(dx, dy, w, h, rows.data());
}

void QImageSurface::SetFont(const TFontSpec& font) {
  spec_ = font;
  face_.reset();
}

int QImageSurface::TextWidth(std::string_view text) const {
  int width = 0;
  // Converted to UCS-4 so that a character stored as a surrogate pair counts once. An empty text
  // never asks for the face.
  for (const char32_t c : ToQString(text).toUcs4()) width += Face().GlyphFor(c).advance;
  return width;
}

int QImageSurface::TextHeight(std::string_view) const { return Face().Height(); }

void QImageSurface::TextOut(int x, int y, std::string_view text) {
  // A QPainter cannot paint on a null image, which is what an empty surface holds.
  if (text.empty() || image_.isNull()) return;
  QPainter painter(&image_);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setPen(QColor::fromRgb(ToQRgb(spec_.Color)));
  // Glyphs of one font go out as one run.
  QGlyphRun run;
  QList<quint32> indexes;
  QList<QPointF> positions;
  // Matches no real font index, so the first glyph calls flush with nothing collected, which
  // returns at once.
  int runFont = -1;
  const auto flush = [&] {
    if (indexes.isEmpty()) return;
    run.setRawFont(Face().RawFont(runFont));
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    painter.drawGlyphRun(QPointF(0, 0), run);
    indexes.clear();
    positions.clear();
  };
  const int baseline = y + Face().Ascent();
  int pen = x;
  for (const char32_t c : ToQString(text).toUcs4()) {
    const TextFace::Glyph& glyph = Face().GlyphFor(c);
    if (glyph.font != runFont) {
      // Must come before runFont changes, since flush draws the collected glyphs with the old
      // font. Glyphs in fonts 0, 0, 1, 0 go out as three runs, the last by the flush after the
      // loop.
      flush();
      runFont = glyph.font;
    }
    indexes.push_back(glyph.index);
    positions.push_back(QPointF(pen, baseline));
    pen += glyph.advance;
  }
  flush();
}

TBlock QImageSurface::TextInk(int x, int y, std::string_view text) const {
  QRect ink;
  const int baseline = y + Face().Ascent();
  int pen = x;
  for (const char32_t c : ToQString(text).toUcs4()) {
    const TextFace::Glyph& glyph = Face().GlyphFor(c);
    // The glyph's ink box is moved to where TextOut would put the glyph. The union is not cut to
    // the picture, so it can reach beyond it.
    ink |= Face().InkOf(glyph).translated(pen, baseline);
    pen += glyph.advance;
  }
  if (ink.isEmpty()) return {x, y, 0, 0};
  return {ink.x(), ink.y(), ink.width(), ink.height()};
}

std::unique_ptr<Surface> CreateSurface(int width, int height) {
  return std::make_unique<QImageSurface>(width, height);
}

bool SaveSurfacePng(const Surface& surface, const std::string& utf8Path) {
  const int w = surface.Width(), h = surface.Height();
  if (w <= 0 || h <= 0) return false;
  QImage image(w, h, QImage::Format_RGB32);
  std::vector<uint32_t*> rows(h);
  // The row pointers lead straight into the image, so GetPixels fills it without a buffer in
  // between.
  for (int j = 0; j < h; ++j) rows[j] = reinterpret_cast<uint32_t*>(image.scanLine(j));
  surface.GetPixels(0, 0, w, h, rows.data());
  // Pixels arrive with a zero top byte, while Format_RGB32 expects 0xFF there.
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) rows[j][i] |= kOpaque;
  return SavePngWhole(image, utf8Path);
}

bool SavePngWhole(const QImage& image, const std::string& utf8Path) {
  QSaveFile file(QString::fromStdString(utf8Path));
  // Each step runs only if the one before succeeded. Without commit() the QSaveFile discards its
  // temporary file, and a file already at that path stays as it was.
  return file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit();
}

}  // namespace tavlo::platform
