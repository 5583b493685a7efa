#include "player/windows/Timer.h"

#include <QPainter>
#include <QWidget>
#include <cmath>
#include <numbers>
#include <optional>

#include "platform/Bitmap.h"
#include "platform/EventPump.h"
#include "platform/qt/ImageControl.h"
#include "platform/qt/QtPlatform.h"
#include "player/windows/QtDisplayModes.h"
#include "platform/Registry.h"
#include "player/canvas/Sprite32.h"

namespace tavlo::player {
namespace {

constexpr const char* kPlayerKey = "\\Software\\Velmar\\TavloPlayer";
constexpr int32_t kDefaultTop = 100;
constexpr int32_t kDefaultLeft = 50;
constexpr int kFaceSize = 100;

// The front picture: a grey face with a white ring, through which the disc
// shows, around a grey centre.
platform::TBitmap FrontPicture() {
  constexpr uint32_t kFace = 0x808080, kCentre = 0xA0A0A0, kEdge = 0x404040, kRing = 0xFFFFFF;
  constexpr double kInner = 27.0, kOuter = 45.0, kEdgeWidth = 1.5;
  platform::TBitmap picture;
  picture.Width = picture.Height = kFaceSize;
  picture.Pixels.resize(static_cast<size_t>(kFaceSize) * kFaceSize);
  const double centre = (kFaceSize - 1) / 2.0;
  for (int y = 0; y < kFaceSize; ++y) {
    for (int x = 0; x < kFaceSize; ++x) {
      const double d = std::hypot(x - centre, y - centre);
      uint32_t pixel = kFace;
      if (d < kInner - kEdgeWidth) pixel = kCentre;
      else if (d < kInner || (d > kOuter && d <= kOuter + kEdgeWidth)) pixel = kEdge;
      else if (d <= kOuter) pixel = kRing;
      picture.Row(y)[x] = pixel;
    }
  }
  return picture;
}

}  // namespace

struct TfrmTimer::Impl {
  Impl() {
    form.setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    form.setWindowTitle(QStringLiteral("Count Down"));
    imgTimer = new platform::ImageControl(&form);
    imgTimer->move(0, 0);
    detail::AddOverMain(&form);
  }
  ~Impl() { detail::RemoveOverMain(&form); }

  uint32_t Now(const TfrmTimer& owner) const {
    return owner.TickSource ? owner.TickSource() : platform::GetTickCount();
  }
  // Draws the disc when the pie differs from the one drawn last (or
  // nothing has been drawn since Start).
  void RedrawIfMoved(double angle);
  // The disc for the time the owner has left; false when it is over.
  bool DrawRemaining(const TfrmTimer& owner);
  void Redraw(int span);
  int SpanAt(double angle) const;

  QWidget form;
  platform::ImageControl* imgTimer = nullptr;  // owned by the form
  TSprite sprFrontImage;
  platform::TBitmap frontPicture = FrontPicture();
  std::optional<int> drawnSpan;  // of the pie drawn last, in 1/16 degree
  int32_t drawCount = 0;
  // Writes a first run's missing position after the first paint.
  std::unique_ptr<platform::FirstPaintWait> defaultsPending;
};

namespace {

// The end of the pie's second radial: the point the hand points to, in
// whole pixels, for the angle a clockwise from twelve o'clock.
QPoint HandPoint(double angle, int w, int h) {
  const int cx = w / 2, cy = h / 2;
  return QPoint(static_cast<int>(std::trunc(std::sin(angle) * (cx + 1) + cx)),
                static_cast<int>(std::trunc(cy - std::cos(angle) * (cy + 1))));
}

// The pie's span in 1/16 degree, counter-clockwise from twelve o'clock to
// the radial through `hand`; the whole turn when the two radials coincide.
int PieSpan(QPoint hand, int w, int h) {
  const int cx = w / 2, cy = h / 2;
  const double end = std::atan2(double(cy - hand.y()), double(hand.x() - cx)) * 180.0 / std::numbers::pi;
  const int span = static_cast<int>(std::lround(std::fmod(end - 90.0 + 720.0, 360.0) * 16.0));
  return span > 0 && span < 360 * 16 ? span : 360 * 16;
}

}  // namespace

int TfrmTimer::Impl::SpanAt(double angle) const {
  const QImage& image = imgTimer->Screen().Image();
  const int w = image.width(), h = image.height();
  return PieSpan(HandPoint(angle, w, h), w, h);
}

void TfrmTimer::Impl::RedrawIfMoved(double angle) {
  const int span = SpanAt(angle);
  if (drawnSpan == span) return;
  Redraw(span);
  drawnSpan = span;
  ++drawCount;
}

void TfrmTimer::Impl::Redraw(int span) {
  QImage& image = imgTimer->Screen().Image();
  const int w = image.width(), h = image.height();
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(image.rect(), Qt::white);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::red);
    const QRect disc(0, 0, w - 1, h - 1);
    painter.drawEllipse(disc);
    // The part not yet elapsed: counter-clockwise from twelve o'clock to
    // the hand; the whole disc at the start.
    painter.setBrush(Qt::white);
    painter.drawPie(disc, 90 * 16, span);
  }
  sprFrontImage.Draw();
  imgTimer->Repaint();
}

namespace {

// The position's values of a first run, where they are missing.
void WriteDefaultPosition() {
  try {
    platform::TRegistry reg;
    // The key and both defaults in one write of the file.
    platform::TRegistry::Batch batch(reg);
    if (reg.OpenKey(kPlayerKey, true)) {
      if (!reg.ValueExists("TimerPosTop")) reg.WriteInteger("TimerPosTop", kDefaultTop);
      if (!reg.ValueExists("TimerPosLeft")) reg.WriteInteger("TimerPosLeft", kDefaultLeft);
      reg.CloseKey();
    }
    batch.End();
  } catch (const std::exception&) {
    // The defaults stand for this run and are offered again at the next.
  }
}

}  // namespace

// FormCreate.
TfrmTimer::TfrmTimer() : impl_(std::make_unique<Impl>()) {
  int32_t top = kDefaultTop, left = kDefaultLeft;
  bool missing = true;
  try {
    platform::TRegistry reg;
    if (reg.OpenKey(kPlayerKey, false)) {
      const bool hasTop = reg.ValueExists("TimerPosTop"), hasLeft = reg.ValueExists("TimerPosLeft");
      missing = !hasTop || !hasLeft;
      if (hasTop) top = reg.ReadInteger("TimerPosTop");
      if (hasLeft) left = reg.ReadInteger("TimerPosLeft");
      reg.CloseKey();
    }
  } catch (const platform::ERegistryException&) {
    // A value of another type: the defaults stand for what was not read.
  }
  // A first run writes the defaults once the first window is painted: the
  // file's flush to disk stays off the way to the opening picture.
  if (missing)
    impl_->defaultsPending = std::make_unique<platform::FirstPaintWait>([this] {
      WriteDefaultPosition();
      impl_->defaultsPending.reset();
    });
  impl_->form.move(left, top);

  StartTime = 0;
  Duration = 1;
  Running = Expired = false;
  RelativeToMainX = RelativeToMainY = MainLeft = MainTop = 0;
  Positioning = false;

  TSprite& sprite = impl_->sprFrontImage;
  sprite.SetPicture(&impl_->frontPicture);
  sprite.SetCount(1);
  sprite.SetIndex(0);
  sprite.X = sprite.Y = 0;
  sprite.Transparent = true;
  sprite.Centering = false;
  sprite.SetColorKey(platform::clWhite);
  sprite.Update();
  impl_->imgTimer->SetImageSize(sprite.Picture().Width, sprite.Picture().Height);
  sprite.SetDestination(&impl_->imgTimer->Screen());
  impl_->form.setFixedSize(impl_->imgTimer->sizeHint());
}

// FormDestroy.
TfrmTimer::~TfrmTimer() {
  // A first run that painted nothing makes its missing values here.
  const bool makeMissing = impl_->defaultsPending != nullptr;
  try {
    platform::TRegistry reg;
    if (reg.OpenKey(kPlayerKey, true)) {
      if (makeMissing || reg.ValueExists("TimerPosTop")) reg.WriteInteger("TimerPosTop", Top());
      if (makeMissing || reg.ValueExists("TimerPosLeft")) reg.WriteInteger("TimerPosLeft", Left());
      reg.CloseKey();
    }
  } catch (const std::exception&) {
    // Nothing to be done at shut-down.
  }
}

void TfrmTimer::Start() {
  StartTime = impl_->Now(*this);
  Running = true;
  impl_->drawnSpan.reset();
}

void TfrmTimer::Stop() { Running = false; }

bool TfrmTimer::Test() {
  Expired = false;
  const uint32_t end = StartTime + static_cast<uint32_t>(Duration) * 1000u;
  if (Running && static_cast<int32_t>(impl_->Now(*this) - end) > 0) {
    Running = false;
    Expired = true;
    return true;
  }
  return Running;
}

namespace {

// The hand's angle with `remaining` of `total` milliseconds left.
double HandAngle(int64_t remaining, int64_t total) {
  const double fraction = 1.0 - static_cast<double>(remaining) / static_cast<double>(total);
  return fraction * 2.0 * std::numbers::pi;
}

}  // namespace

bool TfrmTimer::Impl::DrawRemaining(const TfrmTimer& owner) {
  const int64_t total = int64_t{owner.Duration} * 1000;
  const uint32_t end = owner.StartTime + static_cast<uint32_t>(total);
  const int32_t remaining = static_cast<int32_t>(end - Now(owner));
  if (remaining <= 0 || total <= 0) return false;
  RedrawIfMoved(HandAngle(remaining, total));
  return true;
}

void TfrmTimer::UpdateDisplay() { impl_->DrawRemaining(*this); }

// The pie only shrinks as the time runs, so the first change is found by
// doubling the step and then halving the interval.
int32_t TfrmTimer::NextRedrawIn() const {
  if (!Running) return -1;
  const int64_t total = int64_t{Duration} * 1000;
  const uint32_t end = StartTime + static_cast<uint32_t>(total);
  const int32_t remaining = static_cast<int32_t>(end - impl_->Now(*this));
  if (remaining < 0 || total <= 0) return 0;
  const int64_t expiry = int64_t{remaining} + 1;  // the first tick past the end
  if (remaining == 0) return static_cast<int32_t>(expiry);
  const int current = impl_->SpanAt(HandAngle(remaining, total));
  if (impl_->drawnSpan != current) return 0;
  const auto changedAfter = [&](int64_t ms) {
    return ms < remaining && impl_->SpanAt(HandAngle(remaining - ms, total)) != current;
  };
  int64_t lo = 0, hi = 1;
  while (hi < remaining && !changedAfter(hi)) {
    lo = hi;
    hi *= 2;
  }
  if (hi >= remaining) return static_cast<int32_t>(expiry);
  while (hi - lo > 1) {
    const int64_t mid = lo + (hi - lo) / 2;
    (changedAfter(mid) ? hi : lo) = mid;
  }
  return static_cast<int32_t>(hi);
}

void TfrmTimer::FollowMain() {
  Positioning = true;
  detail::FollowMainZoom(impl_->form, *impl_->imgTimer);
  impl_->form.move(detail::PointFromMain(RelativeToMainX, RelativeToMainY, MainLeft, MainTop));
  Positioning = false;
}

void TfrmTimer::Show() {
  detail::KeepOverMain(&impl_->form);
  impl_->form.show();
  detail::RaiseOverMain();
}
void TfrmTimer::Hide() { impl_->form.hide(); }
bool TfrmTimer::Visible() const { return impl_->form.isVisible(); }
int32_t TfrmTimer::Left() const { return impl_->form.x(); }
int32_t TfrmTimer::Top() const { return impl_->form.y(); }
int32_t TfrmTimer::DrawCount() const { return impl_->drawCount; }
const platform::Surface& TfrmTimer::Image() const { return impl_->imgTimer->Screen(); }

bool TfrmTimer::SaveSnapshot(const std::string& utf8Path) const {
  // Taken as the wait begins, before the first frame: the face and disc
  // are drawn first, as the screen shows them a moment later.
  const bool current = Running && impl_->DrawRemaining(*this);
  if (!current && !impl_->drawnSpan) impl_->RedrawIfMoved(0.0);
  return platform::SaveSurfacePng(impl_->imgTimer->Screen(), utf8Path);
}

}  // namespace tavlo::player
