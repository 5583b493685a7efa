/*
 * Keeps a table of cursor slots, the current slot and the windows that show it. A slot is filled
 * with a shape drawn here or with a picture read from a file; if it is the current slot, the new
 * cursor goes to the registered windows at once, otherwise it waits for SetScreenCursor. The table
 * holds plain window pointers, so a window has to be taken out with RemoveCursorTarget before it
 * is destroyed. The screen's size is passed on from DisplayModes.
 */
#include "player/windows/Screen.h"

#include <QBuffer>
#include <QCursor>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QWidget>
#include <algorithm>
#include <array>
#include <vector>

#include "player/windows/CursorTargets.h"
#include "platform/FileSystem.h"
#include "player/windows/QtDisplayModes.h"

namespace tavlo::player {
namespace {

constexpr int kCursorSize = 32;

struct TCursorSlots {
  // Slot numbers index the array directly, hence five places for four slots; place 0 stays unused.
  std::array<QCursor, 5> cursors;  // slots 1..4
  int current = crNormal;
  std::vector<QWidget*> targets;
};

// Never freed: cursors hold pixmaps that must not outlive the application
// object, which may be gone when statics are destroyed.
TCursorSlots& Slots() {
  static TCursorSlots* table = new TCursorSlots;
  return *table;
}

// Guards the array against slot numbers from callers; it relies on the slot constants being
// consecutive.
bool ValidSlot(int slot) { return slot >= crNormal && slot <= crClickAble; }

// A transparent picture with black shapes outlined in white.
class CursorPainter {
 public:
  CursorPainter() : pixmap_(kCursorSize, kCursorSize) {
    pixmap_.fill(Qt::transparent);
    painter_.begin(&pixmap_);
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setPen(QPen(Qt::white, 1));
    painter_.setBrush(Qt::black);
  }
  void Polygon(std::initializer_list<QPoint> points) { painter_.drawPolygon(QPolygon(QList<QPoint>(points))); }
  // The one-pixel outline adds to the size: a width of 16 and a height of 2 cover 17x3 pixels.
  void Rect(int x, int y, int w, int h) { painter_.drawRect(x, y, w, h); }
  // Painting has to end before the pixmap is copied into the cursor, so nothing can be drawn after
  // this call.
  QCursor Finish(int hotX, int hotY) {
    painter_.end();
    return QCursor(pixmap_, hotX, hotY);
  }

 private:
  // Declared before the painter, so that the painter is destroyed first, while its pixmap still
  // exists.
  QPixmap pixmap_;
  QPainter painter_;
};

void DrawArrow(CursorPainter& p) {
  p.Polygon({{0, 0}, {0, 16}, {4, 12}, {7, 19}, {10, 18}, {7, 11}, {12, 11}});
}

QCursor NormalCursor() {
  CursorPainter p;
  DrawArrow(p);
  return p.Finish(0, 0);
}

// The arrow with a downward mark: "go on when you are ready".
QCursor KeyWaitCursor() {
  CursorPainter p;
  DrawArrow(p);
  p.Polygon({{13, 17}, {25, 17}, {19, 25}});
  return p.Finish(0, 0);
}

// Two bars with two triangles between them; the triangles meet at (12, 12), which is also the hot
// spot.
QCursor TimeCountCursor() {
  CursorPainter p;
  p.Rect(4, 1, 16, 2);
  p.Rect(4, 22, 16, 2);
  p.Polygon({{6, 4}, {18, 4}, {12, 12}});
  p.Polygon({{12, 12}, {18, 21}, {6, 21}});
  return p.Finish(12, 12);
}

// A pointing hand: the index finger up, the other fingers folded.
QCursor ClickAbleCursor() {
  CursorPainter p;
  p.Rect(7, 0, 4, 12);
  p.Polygon({{3, 12}, {19, 10}, {19, 22}, {16, 26}, {8, 26}, {3, 18}});
  // The finger spans x 7 to 11, so the hot spot is the middle of its tip.
  return p.Finish(9, 0);
}

// Names not listed, "DEFCUR" among them, give the plain arrow.
QCursor BuiltinCursor(const std::string& resourceName) {
  if (resourceName == "KEYCUR") return KeyWaitCursor();
  if (resourceName == "TIMECUR") return TimeCountCursor();
  if (resourceName == "SELCUR") return ClickAbleCursor();
  return NormalCursor();
}

// Low byte first: 0x20 0x01 gives 0x0120 = 288. The casts to unsigned keep bytes from 0x80 up from
// being sign-extended. The caller ensures that at + 1 is inside the data.
uint16_t Word(const QByteArray& bytes, int at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

// A Windows cursor file: the icon format with the hot spot in place of the
// first entry's planes and bit count. Read as an icon.
bool ReadCursorResource(QByteArray bytes, QImage& image, QPoint& hotSpot) {
  constexpr int kHeader = 6, kEntry = 16;
  if (bytes.size() < kHeader + kEntry || Word(bytes, 0) != 0 || Word(bytes, 2) != 2) return false;
  // Has to be read before the patch below, which overwrites these bytes (10 to 13). The array is
  // passed by value, so the caller's data stays unchanged.
  hotSpot = QPoint(Word(bytes, kHeader + 4), Word(bytes, kHeader + 6));
  bytes[2] = 1;  // an icon directory
  bytes[kHeader + 4] = 1;
  bytes[kHeader + 5] = 0;
  bytes[kHeader + 6] = 0;
  bytes[kHeader + 7] = 0;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "ico");
  image = reader.read();
  return !image.isNull();
}

bool ReadPicture(const QString& path, QImage& image) {
  QImageReader reader(path);
  // Goes by the file's content, so a picture with the wrong extension still loads.
  reader.setDecideFormatFromContent(true);
  image = reader.read();
  return !image.isNull();
}

// Does not check the slot itself; callers pass one that ValidSlot has accepted.
void Apply(int slot) {
  TCursorSlots& table = Slots();
  for (QWidget* target : table.targets) target->setCursor(table.cursors[slot]);
}

}  // namespace

namespace detail {

void AddCursorTarget(QWidget* form) {
  TCursorSlots& table = Slots();
  table.targets.push_back(form);
  // A window added late gets the current cursor right away instead of at the next change.
  form->setCursor(table.cursors[table.current]);
}

void RemoveCursorTarget(QWidget* form) {
  auto& targets = Slots().targets;
  // Drops every entry for the form; one that was never added changes nothing.
  targets.erase(std::remove(targets.begin(), targets.end(), form), targets.end());
}

QCursor SlotCursor(int slot) { return ValidSlot(slot) ? Slots().cursors[slot] : QCursor(); }

}  // namespace detail

void LoadBuiltinCursor(int slot, const std::string& resourceName) {
  if (!ValidSlot(slot)) return;
  Slots().cursors[slot] = BuiltinCursor(resourceName);
  if (slot == Slots().current) Apply(slot);
}

// Tries the bytes as a cursor file first, then the path as an ordinary picture. The slot is
// assigned only after a successful read, so a failure leaves its old cursor in place.
bool LoadCursorFile(int slot, const std::string& cp932Path) {
  if (!ValidSlot(slot)) return false;
  const auto native = platform::ResolveCaseInsensitive(cp932Path);
  if (!native) return false;
  const auto bytes = platform::ReadWholeFile(cp932Path);
  if (!bytes) return false;
  QImage image;
  QPoint hotSpot(0, 0);
  const QByteArray data(bytes->data(), static_cast<qsizetype>(bytes->size()));
  if (!ReadCursorResource(data, image, hotSpot) && !ReadPicture(QString::fromStdString(*native), image))
    return false;
  // Keeps the hot spot inside the picture: 40 in a width of 32 becomes 31. The image is not null
  // here, so the upper bound is at least 0, as clamp requires.
  hotSpot.setX(std::clamp(hotSpot.x(), 0, image.width() - 1));
  hotSpot.setY(std::clamp(hotSpot.y(), 0, image.height() - 1));
  Slots().cursors[slot] = QCursor(QPixmap::fromImage(image), hotSpot.x(), hotSpot.y());
  if (slot == Slots().current) Apply(slot);
  return true;
}

void SetScreenCursor(int slot) {
  if (!ValidSlot(slot)) return;
  Slots().current = slot;
  Apply(slot);
}

int ScreenCursor() { return Slots().current; }

int ScreenWidth() { return DisplayModes().ScreenWidth(); }
int ScreenHeight() { return DisplayModes().ScreenHeight(); }

}  // namespace tavlo::player
