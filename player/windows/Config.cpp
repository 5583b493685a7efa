/*
 * Builds the settings dialog in code and moves values between its controls and the inherited
 * TConfigView fields. The widgets are made once, with the TfrmConfig object, and filled afresh by
 * each Execute. Execute loads the fields into the controls, runs the dialog modally and copies the
 * controls back only when it was confirmed. The controls belong to the form through Qt's parent
 * links, so the pointers kept beside it are never deleted by hand.
 */
#include "player/windows/Config.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QScrollBar>
#include <algorithm>

#include "platform/Cp932.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/ModalDialog.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/QtText.h"

namespace tavlo::player {
namespace {

// One driver shared by all TfrmConfig objects, created on first use; it stays set until
// SetTestDriver replaces it.
std::function<void()>& Driver() {
  static std::function<void()> driver;
  return driver;
}

constexpr int kIndent = 16;            // the controls under a heading
constexpr int kFontListCharacters = 24;  // the name field's width in characters

QLabel* BoldLabel(QWidget& parent, const char* name, const char* utf8Text) {
  auto* label = new QLabel(platform::ToQString(platform::Sj(utf8Text)), &parent);
  label->setObjectName(name);
  // Starts from the font the label already has, so only the weight changes and the form's face and
  // size are kept.
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

// Button may be any widget class with a (text, parent) constructor; here it is used for radio
// buttons, check boxes and push buttons.
template <typename Button>
Button* MakeButton(QWidget& parent, const char* name, const char* utf8Text) {
  auto* button = new Button(platform::ToQString(platform::Sj(utf8Text)), &parent);
  button->setObjectName(name);
  return button;
}

// A heading with its controls indented below it; more rows may be added.
QVBoxLayout* AddSection(QVBoxLayout& page, QLabel* heading) {
  page.addWidget(heading);
  auto* rows = new QVBoxLayout;
  rows->setContentsMargins(kIndent, 0, 0, 0);
  // The page takes ownership of the rows layout, so the caller may keep adding to the returned
  // pointer without freeing it.
  page.addLayout(rows);
  return rows;
}

// A volume row: caption, slider (0..100 %) and the value it shows.
QSlider* AddVolumeRow(QWidget& parent, QVBoxLayout& rows, const char* name, const char* utf8Caption) {
  auto* caption = new QLabel(platform::ToQString(platform::Sj(utf8Caption)), &parent);
  auto* slider = new QSlider(Qt::Horizontal, &parent);
  slider->setObjectName(name);
  slider->setRange(0, 100);
  auto* value = new QLabel(&parent);
  // Room for the widest value is reserved at once; otherwise the slider would change length while
  // dragged, as "9%" grows to "100%".
  value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("100%")));
  value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The label has no text until the slider first signals, which is why Execute emits the signal
  // itself. Passing the label as context ends the connection when the label is destroyed.
  QObject::connect(slider, &QSlider::valueChanged, value,
                   [value](int percent) { value->setText(QString::number(percent) + "%"); });
  auto* row = new QHBoxLayout;
  row->addWidget(caption);
  row->addWidget(slider, 1);
  row->addWidget(value);
  rows.addLayout(row);
  return slider;
}

}  // namespace

// The form is held by value and owns every control below it, so destroying Impl destroys them all.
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
    form.setWindowTitle(platform::ToQString(platform::Sj("環境設定")));
    // Set before any control is made, because BoldLabel copies the font its label has at that
    // moment.
    QFont font(platform::ToQString(platform::Sj("ＭＳ Ｐゴシック")));
    font.setPointSize(12);
    form.setFont(font);

    // The dialog takes the size its texts need, never less than designed.
    auto* page = new QVBoxLayout(&form);
    page->setSizeConstraint(QLayout::SetFixedSize);
    form.setMinimumSize(295, 248);

    QVBoxLayout* fonts = AddSection(*page, BoldLabel(form, "lblFont", "指定フォントがないときの代替フォント"));
    cmbFontList = new QComboBox(&form);
    cmbFontList->setObjectName("cmbFontList");
    // Editable, so a font name that is not installed can still be shown and typed. NoInsert keeps
    // typed names out of the list.
    cmbFontList->setEditable(true);
    cmbFontList->setInsertPolicy(QComboBox::NoInsert);
    // Ties the field's width to a fixed number of characters, so one very long font name cannot
    // widen the whole dialog; the opened list is widened separately.
    cmbFontList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbFontList->setMinimumContentsLength(kFontListCharacters);
    fonts->addWidget(cmbFontList);
    page->addSpacing(8);

    QVBoxLayout* display = AddSection(*page, BoldLabel(form, "lblDisplay", "画面解像度の変更"));
    // Radio buttons with the same parent exclude each other in Qt, so these two form a group
    // without a QButtonGroup.
    rbDisplayChangeOff = MakeButton<QRadioButton>(form, "rbDisplayChangeOff", "解像度の変更をしない");
    rbDisplayChangeOn = MakeButton<QRadioButton>(form, "rbDisplayChangeOn", "解像度の変更をする");
    display->addWidget(rbDisplayChangeOff);
    display->addWidget(rbDisplayChangeOn);
    page->addSpacing(8);

    QVBoxLayout* sound = AddSection(*page, BoldLabel(form, "lblSound", "音の設定"));
    chkUseMusic = MakeButton<QCheckBox>(form, "chkUseMusic", "ＢＧＭの演奏をする");
    chkUseSound = MakeButton<QCheckBox>(form, "chkUseSound", "効果音の再生をする");
    sound->addWidget(chkUseMusic);
    sound->addWidget(chkUseSound);
    trkMusicVolume = AddVolumeRow(form, *sound, "trkMusicVolume", "ＢＧＭの音量");
    trkSoundVolume = AddVolumeRow(form, *sound, "trkSoundVolume", "効果音の音量");
    page->addStretch(1);
    page->addSpacing(8);

    btnOK = MakeButton<QPushButton>(form, "btnOK", "OK");
    btnOK->setDefault(true);
    btnCancel = MakeButton<QPushButton>(form, "btnCancel", "Cancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : {btnOK, btnCancel}) {
      button->setMinimumWidth(89);
      buttons->addWidget(button);
    }
    page->addLayout(buttons);
    // The buttons only end the modal run with a result; the fields are copied later, in Execute.
    QObject::connect(btnOK, &QPushButton::clicked, &form, [this] { form.accept(); });
    QObject::connect(btnCancel, &QPushButton::clicked, &form, [this] { form.reject(); });
  }

  // The list opens wide enough for its longest name.
  void FitFontListToNames() {
    // Needs the names already filled in and the form already sized. With names 300 wide, a frame
    // and scroll bar of 19 and a field of 250, the list gets 319; with names of 200 it gets 250,
    // the field's own width.
    QAbstractItemView* view = cmbFontList->view();
    const int names = view->sizeHintForColumn(0);
    const int frame = 2 * view->frameWidth() + view->verticalScrollBar()->sizeHint().width();
    view->setMinimumWidth(std::max(cmbFontList->width(), names + frame));
  }
};

TfrmConfig::TfrmConfig() : impl_(std::make_unique<Impl>()) {}

// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
TfrmConfig::~TfrmConfig() = default;

void TfrmConfig::SetTestDriver(std::function<void()> driver) { Driver() = std::move(driver); }

bool TfrmConfig::Execute() {
  Impl& f = *impl_;
  // Both buttons are set because Qt ignores unchecking the checked button of an exclusive group.
  // If "On" is left from an earlier run and DisplayChange is false, this line changes nothing and
  // the next one, by checking "Off", clears "On".
  f.rbDisplayChangeOn->setChecked(DisplayChange);
  f.rbDisplayChangeOff->setChecked(!DisplayChange);
  // Cleared first so that a second Execute does not list every font twice.
  f.cmbFontList->clear();
  for (const std::string& name : platform::InstalledFontNames()) f.cmbFontList->addItem(platform::ToQString(name));
  // Must follow the filling: adding the first item to an empty combo box selects it and puts its
  // name in the edit field.
  f.cmbFontList->setEditText(platform::ToQString(DefaultFont));
  f.form.adjustSize();
  f.FitFontListToNames();
  f.chkUseMusic->setChecked(UseMusic);
  f.chkUseSound->setChecked(UseSound);
  // The slider limits the value to its range, so a field of 130 shows as 100 and is 100 after OK.
  // setValue sends no signal when the value is unchanged, for example 0 on a new slider, hence the
  // explicit signals below.
  f.trkMusicVolume->setValue(MusicVolume);
  f.trkSoundVolume->setValue(SoundVolume);
  // The value labels show the starting values too.
  emit f.trkMusicVolume->valueChanged(f.trkMusicVolume->value());
  emit f.trkSoundVolume->valueChanged(f.trkSoundVolume->value());

  // Subtracting the form's own centre turns the screen's centre into a top left corner: (959, 519)
  // less (199, 149) puts a 400 x 300 form at (760, 370). The size must be settled before this.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    f.form.move(screen->availableGeometry().center() - f.form.rect().center());
  // Returning here on Cancel leaves every field as it was, since nothing has been written to them
  // yet.
  if (!platform::RunModal(f.form, platform::Sj("環境設定"), Driver())) return false;
  btnOKClick();
  return true;
}

void TfrmConfig::btnOKClick() {
  const Impl& f = *impl_;
  DisplayChange = f.rbDisplayChangeOn->isChecked();
  // Takes the text of the edit field, not the selected item, so a typed name is accepted without a
  // check against the installed fonts.
  DefaultFont = platform::FromQString(f.cmbFontList->currentText());
  UseMusic = f.chkUseMusic->isChecked();
  UseSound = f.chkUseSound->isChecked();
  MusicVolume = f.trkMusicVolume->value();
  SoundVolume = f.trkSoundVolume->value();
}

}  // namespace tavlo::player
