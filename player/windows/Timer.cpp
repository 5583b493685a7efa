#include "Timer.h"

#include <QPainter>
#include <QWidget>
#include <cmath>
#include <numbers>

#include "Bitmap.h"
#include "EventPump.h"
#include "ImageControl.h"
#include "QtDisplayModes.h"
#include "Registry.h"
#include "Sprite32.h"

namespace tavlo {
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
  void Redraw(double angle);

  QWidget form;
  platform::ImageControl* imgTimer = nullptr;  // owned by the form
  TSprite sprFrontImage;
  platform::TBitmap frontPicture = FrontPicture();
};

void TfrmTimer::Impl::Redraw(double angle) {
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
    const double degrees = angle * 180.0 / std::numbers::pi;
    const int span = static_cast<int>(std::lround((360.0 - degrees) * 16.0));
    if (span > 0) {
      painter.setBrush(Qt::white);
      painter.drawPie(disc, 90 * 16, std::min(span, 360 * 16));
    }
  }
  sprFrontImage.Draw();
  imgTimer->Repaint();
}

// FormCreate.
TfrmTimer::TfrmTimer() : impl_(std::make_unique<Impl>()) {
  int32_t top = kDefaultTop, left = kDefaultLeft;
  try {
    platform::TRegistry reg;
    if (reg.OpenKey(kPlayerKey, true)) {
      if (!reg.ValueExists("TimerPosTop")) reg.WriteInteger("TimerPosTop", kDefaultTop);
      if (!reg.ValueExists("TimerPosLeft")) reg.WriteInteger("TimerPosLeft", kDefaultLeft);
      top = reg.ReadInteger("TimerPosTop");
      left = reg.ReadInteger("TimerPosLeft");
      reg.CloseKey();
    }
  } catch (const platform::ERegistryException&) {
    // A value of another type: the defaults stand.
  }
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
  sprite.SetColorKey(clWhite);
  sprite.Update();
  impl_->imgTimer->SetImageSize(sprite.Picture().Width, sprite.Picture().Height);
  sprite.SetDestination(&impl_->imgTimer->Screen());
  impl_->form.setFixedSize(impl_->imgTimer->sizeHint());
}

// FormDestroy.
TfrmTimer::~TfrmTimer() {
  try {
    platform::TRegistry reg;
    if (reg.OpenKey(kPlayerKey, true)) {
      if (reg.ValueExists("TimerPosTop")) reg.WriteInteger("TimerPosTop", Top());
      if (reg.ValueExists("TimerPosLeft")) reg.WriteInteger("TimerPosLeft", Left());
      reg.CloseKey();
    }
  } catch (const std::exception&) {
    // Nothing to be done at shut-down.
  }
}

void TfrmTimer::Start() {
  StartTime = impl_->Now(*this);
  Running = true;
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

void TfrmTimer::UpdateDisplay() {
  const int64_t total = int64_t{Duration} * 1000;
  const uint32_t end = StartTime + static_cast<uint32_t>(total);
  const int32_t remaining = static_cast<int32_t>(end - impl_->Now(*this));
  if (remaining <= 0 || total <= 0) return;
  const double fraction = 1.0 - static_cast<double>(remaining) / static_cast<double>(total);
  impl_->Redraw(fraction * 2.0 * std::numbers::pi);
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
const platform::Surface& TfrmTimer::Image() const { return impl_->imgTimer->Screen(); }

bool TfrmTimer::SaveSnapshot(const std::string& utf8Path) const {
  return platform::SaveSurfacePng(impl_->imgTimer->Screen(), utf8Path);
}

}  // namespace tavlo
