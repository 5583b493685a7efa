#include "ReaderNotice.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "Cp932.h"
#include "QtPlatform.h"

namespace tavlo {
namespace {

constexpr int kNoticeMs = 2500;

// The notice label lives on MainWindow and goes with it.
QPointer<QLabel>& NoticeLabel() {
  static QPointer<QLabel> label;
  return label;
}

QLabel* LabelOn(QWidget& main) {
  QPointer<QLabel>& label = NoticeLabel();
  if (label && label->parentWidget() == &main) return label;
  label = new QLabel(&main);
  label->setObjectName("ReaderNotice");
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->setStyleSheet("QLabel { background: rgba(0,0,0,180); color: white; padding: 4px 8px; }");
  auto* timer = new QTimer(label);
  timer->setObjectName("ReaderNoticeTimer");
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, label, &QLabel::hide);
  return label;
}

}  // namespace

void ShowReaderNotice(const std::string& cp932Text) {
  QWidget* main = platform::MainWindow();
  if (!main) return;
  QLabel* label = LabelOn(*main);
  label->setText(QString::fromStdString(Cp932ToUtf8(cp932Text)));
  label->adjustSize();
  label->move(8, 8);
  label->show();
  label->raise();
  if (auto* timer = label->findChild<QTimer*>("ReaderNoticeTimer")) timer->start(kNoticeMs);
}

std::string ReaderNoticeText() {
  const QPointer<QLabel>& label = NoticeLabel();
  if (!label || !label->isVisible()) return {};
  return Utf8ToCp932(label->text().toStdString());
}

}  // namespace tavlo
