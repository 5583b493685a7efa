/*
 * Runs the slot list as a fixed-size modal dialog, with a preview pane beside it when the slots
 * have times or pictures. The widgets live in Impl as long as the object does, so Execute first
 * refills the list and clears what an earlier call left behind. Each change of selection updates
 * the confirm button and the preview. The button and a double click both end in btnExecuteClick,
 * which accepts only with a line selected. SelectedIndex is written after a confirmed run and
 * otherwise keeps its value.
 */
#include "player/windows/SaveSelect.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include "platform/Cp932.h"
#include "platform/qt/ModalDialog.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/QtSurface.h"
#include "platform/qt/QtText.h"

namespace tavlo::player {
namespace {

// Returned by reference so that SetTestDriver can replace the function that Execute later hands to
// RunModal.
std::function<void()>& Driver() {
  static std::function<void()> driver;
  return driver;
}

// Moves by the top left corner, so half the form is taken off the centre: in an area of 1920x1040
// a form of 221x219 goes to (959 - 110, 519 - 109) = (849, 410). Without a screen the form stays
// where it is.
void CentreOnScreen(QWidget& form) {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    form.move(area.center() - form.rect().center());
  }
}

}  // namespace

// The raw pointers are children of the form, directly or through a panel, and are deleted with it;
// nothing here may delete them.
struct TfrmSaveSelect::Impl {
  QDialog form{platform::DialogParent()};  // transient for the window in use
  QWidget* Panel1 = nullptr;
  QListWidget* lstSaveName = nullptr;
  QWidget* Panel2 = nullptr;
  QPushButton* btnExecute = nullptr;
  QPushButton* btnCancel = nullptr;
  // The preview beside the list (only when the slots have one).
  QLabel* preview = nullptr;
  // Made together with preview in AddPreview: either both are null or both are set.
  QLabel* previewTime = nullptr;
  // Copies taken by Execute, indexed by list row. They may be shorter than the list, so
  // ShowPreview checks the index against each.
  std::vector<std::string> times;
  std::vector<std::string> pictures;

  // A double click anywhere in the list, also below its last line.
  class TDoubleClickFilter : public QObject {
   public:
    explicit TDoubleClickFilter(Impl& owner) : owner_(owner) {}
    bool eventFilter(QObject*, QEvent* event) override {
      // The event is never consumed, so the list still does its own handling of the click.
      if (event->type() == QEvent::MouseButtonDblClick) owner_.btnExecuteClick();
      return false;
    }

   private:
    Impl& owner_;
  };
  TDoubleClickFilter filter{*this};

  Impl() {
    form.setObjectName("frmSaveSelect");
    // Closing a dialog never ends the application.
    form.setAttribute(Qt::WA_QuitOnClose, false);
    form.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    form.setFixedSize(221, 219);
    QFont font(platform::ToQString(platform::Sj("ＭＳ Ｐゴシック")));
    font.setPointSize(12);
    form.setFont(font);

    Panel1 = new QWidget(&form);
    Panel1->setObjectName("Panel1");
    // The height of 219 is split into 178 for the list and 41 for the button strip below it.
    Panel1->setGeometry(0, 0, 221, 219 - 41);
    lstSaveName = new QListWidget(Panel1);
    lstSaveName->setObjectName("lstSaveName");
    lstSaveName->setGeometry(0, 0, 221, 219 - 41);
    QFont listFont(platform::ToQString(platform::Sj("ＭＳ Ｐゴシック")));
    listFont.setPixelSize(16);
    lstSaveName->setFont(listFont);
    lstSaveName->setStyleSheet("QListWidget { color: black; } QListWidget::item { height: 16px; }");
    lstSaveName->setSelectionMode(QAbstractItemView::SingleSelection);
    // Mouse events of a scroll area arrive at its viewport; a filter on the list widget itself
    // would not see them.
    lstSaveName->viewport()->installEventFilter(&filter);

    Panel2 = new QWidget(&form);
    Panel2->setObjectName("Panel2");
    Panel2->setGeometry(0, 219 - 41, 221, 41);
    btnExecute = new QPushButton(Panel2);
    btnExecute->setObjectName("btnExecute");
    btnExecute->setGeometry(88, 8, 57, 25);
    btnExecute->setDefault(true);
    btnCancel = new QPushButton(platform::ToQString(platform::Sj("やめる")), Panel2);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setGeometry(152, 8, 59, 25);

    // This signal also comes for moves with the keyboard and when the selection is cleared, so the
    // button follows those too.
    QObject::connect(lstSaveName, &QListWidget::itemSelectionChanged, &form,
                     [this] { lstSaveNameClick(); });
    QObject::connect(btnExecute, &QPushButton::clicked, &form, [this] { btnExecuteClick(); });
    QObject::connect(btnCancel, &QPushButton::clicked, &form, [this] { form.reject(); });
  }

  // Both tests are needed: a row can stay current after its selection has been cleared.
  bool LineSelected() const { return lstSaveName->currentRow() >= 0 && !lstSaveName->selectedItems().isEmpty(); }
  void lstSaveNameClick() {
    btnExecute->setEnabled(LineSelected());
    ShowPreview(lstSaveName->currentRow());
  }

  static constexpr int kPreviewWidth = 160;
  static constexpr int kPreviewHeight = 120;

  // Runs its body once; the form then stays wide for later calls. The width of 221 + 160 + 16 =
  // 397 leaves 8 pixels on either side of the preview.
  void AddPreview() {
    if (preview) return;
    form.setFixedSize(221 + kPreviewWidth + 16, 219);
    preview = new QLabel(&form);
    preview->setObjectName("slotPreview");
    preview->setGeometry(221 + 8, 8, kPreviewWidth, kPreviewHeight);
    preview->setAlignment(Qt::AlignCenter);
    preview->setStyleSheet("QLabel { background: #202020; }");
    previewTime = new QLabel(&form);
    previewTime->setObjectName("slotPreviewTime");
    previewTime->setGeometry(221 + 8, 8 + kPreviewHeight + 4, kPreviewWidth, 40);
    previewTime->setWordWrap(true);
    QFont small = previewTime->font();
    small.setPixelSize(12);
    previewTime->setFont(small);
  }

  // Row -1 stands for no line and blanks both labels.
  void ShowPreview(int row) {
    if (!preview) return;
    // For row -1 this wraps to a huge value, so each use below tests known first.
    const auto index = static_cast<size_t>(row);
    const bool known = row >= 0;
    QPixmap picture;
    if (known && index < pictures.size() && !pictures[index].empty())
      picture.load(QString::fromStdString(pictures[index]));
    // No picture named and a file that will not load both end here with a null pixmap, which
    // removes the previous slot's picture.
    if (picture.isNull()) preview->clear();
    else preview->setPixmap(picture.scaled(kPreviewWidth, kPreviewHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    QString text;
    // Lines are counted from one: row 2 with the time "12:30" reads "3  12:30".
    if (known) text = QString::number(row + 1);
    if (known && index < times.size() && !times[index].empty()) text += "  " + platform::ToQString(times[index]);
    previewTime->setText(text);
  }
  void btnExecuteClick() {
    if (LineSelected()) form.accept();
  }
};

TfrmSaveSelect::TfrmSaveSelect() : impl_(std::make_unique<Impl>()) {}

TfrmSaveSelect::~TfrmSaveSelect() = default;

// Keeps the proportions, so 1280x720 fitted to 160x120 becomes 160x90. The result replaces the
// source file; false comes from a failed load as well as from a failed save.
bool TfrmSaveSelect::ShrinkPng(const std::string& utf8Path, int width, int height) {
  QImage image;
  if (!image.load(QString::fromStdString(utf8Path), "PNG")) return false;
  const QImage small = image.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return platform::SavePngWhole(small, utf8Path);
}

void TfrmSaveSelect::SetTestDriver(std::function<void()> driver) { Driver() = std::move(driver); }

bool TfrmSaveSelect::Execute() {
  Impl& f = *impl_;
  f.lstSaveName->clear();
  for (const std::string& name : SlotNames) f.lstSaveName->addItem(platform::ToQString(name));
  f.lstSaveName->setCurrentRow(-1);
  f.lstSaveName->clearSelection();
  // Set by hand, since no selection signal comes when nothing was selected before.
  f.btnExecute->setEnabled(false);
  f.times = SlotTimes;
  f.pictures = SlotPictures;
  // A vector holding only empty strings counts as nothing given and does not open the preview
  // pane.
  const auto given = [](const std::vector<std::string>& v) {
    for (const std::string& s : v)
      if (!s.empty()) return true;
    return false;
  };
  if (given(SlotTimes) || given(SlotPictures)) f.AddPreview();
  // Comes after the new times and pictures are stored and the pane exists, to wipe what the last
  // run showed.
  f.ShowPreview(-1);
  const std::string caption = platform::Sj(IsSave ? "セーブリスト" : "ロードリスト");
  f.form.setWindowTitle(platform::ToQString(caption));
  f.btnExecute->setText(platform::ToQString(platform::Sj(IsSave ? "保存" : "読込")));

  // Must follow AddPreview, which changes the width the centring is based on.
  CentreOnScreen(f.form);
  if (!platform::RunModal(f.form, caption, Driver())) return false;
  SelectedIndex = f.lstSaveName->currentRow();
  return true;
}

}  // namespace tavlo::player
