#include "Config.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <cstdio>

#include "Cp932.h"
#include "Dialogs.h"
#include "MessageBox.h"
#include "QtPlatform.h"

namespace tavlo {
namespace {

QString ToQ(std::string_view cp932) { return QString::fromStdString(Cp932ToUtf8(cp932)); }
std::string ToCp932(const QString& text) { return Utf8ToCp932(text.toStdString()); }

std::function<void()>& Driver() {
  static std::function<void()> driver;
  return driver;
}

QLabel* BoldLabel(QWidget& parent, const char* name, const char* utf8Text, int x, int y) {
  auto* label = new QLabel(ToQ(Sj(utf8Text)), &parent);
  label->setObjectName(name);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  label->move(x, y);
  label->adjustSize();
  return label;
}

template <typename Button>
Button* MakeButton(QWidget& parent, const char* name, const char* utf8Text, QRect geometry) {
  auto* button = new Button(ToQ(Sj(utf8Text)), &parent);
  button->setObjectName(name);
  button->setGeometry(geometry);
  return button;
}

// A volume row: caption, slider (0..100 %) and the value it shows.
QSlider* VolumeRow(QWidget& parent, const char* name, const char* utf8Caption, int y) {
  auto* caption = new QLabel(ToQ(Sj(utf8Caption)), &parent);
  caption->setGeometry(40, y, 100, 17);
  auto* slider = new QSlider(Qt::Horizontal, &parent);
  slider->setObjectName(name);
  slider->setRange(0, 100);
  slider->setGeometry(144, y, 100, 17);
  auto* value = new QLabel(&parent);
  value->setGeometry(248, y, 40, 17);
  QObject::connect(slider, &QSlider::valueChanged, value,
                   [value](int percent) { value->setText(QString::number(percent) + "%"); });
  return slider;
}

}  // namespace

struct TfrmConfig::Impl {
  QDialog form{platform::DialogParent()};  // transient for the window in use
  QComboBox* cmbFontList = nullptr;
  QRadioButton* rbDisplayChangeOff = nullptr;
  QRadioButton* rbDisplayChangeOn = nullptr;
  QCheckBox* chkUseMusic = nullptr;
  QCheckBox* chkUseSound = nullptr;
  QSlider* trkMusicVolume = nullptr;
  QSlider* trkSoundVolume = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

  Impl() {
    form.setObjectName("frmConfig");
    // Closing a dialog never ends the application.
    form.setAttribute(Qt::WA_QuitOnClose, false);
    form.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    form.setWindowTitle(ToQ(Sj("環境設定")));
    // Two volume rows below the sound settings make the form 40 higher.
    form.setFixedSize(295, 248 + 40);
    QFont font(ToQ(Sj("ＭＳ Ｐゴシック")));
    font.setPointSize(12);
    form.setFont(font);

    BoldLabel(form, "lblFont", "指定フォントがないときの代替フォント", 24, 16);
    cmbFontList = new QComboBox(&form);
    cmbFontList->setObjectName("cmbFontList");
    cmbFontList->setEditable(true);
    cmbFontList->setInsertPolicy(QComboBox::NoInsert);
    cmbFontList->setGeometry(40, 32, 145, 20);
    BoldLabel(form, "lblDisplay", "画面解像度の変更", 24, 72);
    rbDisplayChangeOff = MakeButton<QRadioButton>(form, "rbDisplayChangeOff", "解像度の変更をしない",
                                                  QRect(40, 88, 185, 17));
    rbDisplayChangeOn = MakeButton<QRadioButton>(form, "rbDisplayChangeOn", "解像度の変更をする",
                                                 QRect(40, 104, 185, 17));
    BoldLabel(form, "lblSound", "音の設定", 24, 144);
    chkUseMusic = MakeButton<QCheckBox>(form, "chkUseMusic", "ＢＧＭの演奏をする", QRect(40, 160, 185, 17));
    chkUseSound = MakeButton<QCheckBox>(form, "chkUseSound", "効果音の再生をする", QRect(40, 176, 185, 17));
    trkMusicVolume = VolumeRow(form, "trkMusicVolume", "ＢＧＭの音量", 198);
    trkSoundVolume = VolumeRow(form, "trkSoundVolume", "効果音の音量", 218);
    btnOK = MakeButton<QPushButton>(form, "btnOK", "OK", QRect(96, 216 + 40, 89, 25));
    btnOK->setDefault(true);
    btnCancel = MakeButton<QPushButton>(form, "btnCancel", "Cancel", QRect(192, 216 + 40, 89, 25));
    QObject::connect(btnOK, &QPushButton::clicked, &form, [this] { form.accept(); });
    QObject::connect(btnCancel, &QPushButton::clicked, &form, [this] { form.reject(); });
  }
};

TfrmConfig::TfrmConfig() : impl_(std::make_unique<Impl>()) {}

TfrmConfig::~TfrmConfig() = default;

void TfrmConfig::SetTestDriver(std::function<void()> driver) { Driver() = std::move(driver); }

bool TfrmConfig::Execute() {
  Impl& f = *impl_;
  f.rbDisplayChangeOn->setChecked(DisplayChange);
  f.rbDisplayChangeOff->setChecked(!DisplayChange);
  f.cmbFontList->clear();
  for (const std::string& name : platform::InstalledFontNames()) f.cmbFontList->addItem(ToQ(name));
  f.cmbFontList->setEditText(ToQ(DefaultFont));
  f.chkUseMusic->setChecked(UseMusic);
  f.chkUseSound->setChecked(UseSound);
  f.trkMusicVolume->setValue(MusicVolume);
  f.trkSoundVolume->setValue(SoundVolume);
  // The value labels show the starting values too.
  emit f.trkMusicVolume->valueChanged(f.trkMusicVolume->value());
  emit f.trkSoundVolume->valueChanged(f.trkSoundVolume->value());

  if (platform::Unattended() && !Driver()) {
    std::fprintf(stderr, "[dialog] %s -> Cancel\n", Cp932ToUtf8(Sj("環境設定")).c_str());
    std::fflush(stderr);
    return false;
  }
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    f.form.move(screen->availableGeometry().center() - f.form.rect().center());
  if (Driver()) QTimer::singleShot(0, &f.form, [] { if (Driver()) Driver()(); });
  if (f.form.exec() != QDialog::Accepted) return false;
  btnOKClick();
  return true;
}

void TfrmConfig::btnOKClick() {
  const Impl& f = *impl_;
  DisplayChange = f.rbDisplayChangeOn->isChecked();
  DefaultFont = ToCp932(f.cmbFontList->currentText());
  UseMusic = f.chkUseMusic->isChecked();
  UseSound = f.chkUseSound->isChecked();
  MusicVolume = f.trkMusicVolume->value();
  SoundVolume = f.trkSoundVolume->value();
}

}  // namespace tavlo
