// Start-up and shut-down of the engine, the registry settings, autoplay and
// snapshots.
#include "player/engine/Main.h"

#include <sys/stat.h>

#include <cstdio>
#include <system_error>
#include <utility>

#include "platform/Bitmap.h"
#include "platform/Cp932.h"
#include "platform/EventPump.h"
#include "platform/FileSystem.h"
#include "platform/IntConv.h"
#include "platform/media/MediaPlayer.h"
#include "platform/MessageBox.h"
#include "player/text/MsgView3.h"
#include "platform/Registry.h"
#include "player/canvas/ChangeDisplay.h"
#include "player/canvas/TrueCanvasCtrl.h"
#include "platform/Trace.h"
#include "player/resources/ca_ctrl.h"

namespace tavlo::player {
namespace {

// Builds the player's objects, brings an opened title to the point where IdleStep can run its
// first line, and takes everything down again. FormCreate calls the helpers in a fixed order:
// objects and registry first, then the title, then the windows, settings, opening picture,
// variables and save document that depend on its header. It sets Created_ last, which lets
// IdleStep start, and FormDestroy releases the objects in an order that respects the pointers
// between them. During waits, OnWaitEntered notes the start time and takes snapshots, and
// AutoplayDue uses that time to end a key wait or click an area.
constexpr const char* kPlayerKey = "\\Software\\Velmar\\TavloPlayer";

struct TWindowDefaults {
  const char* blockName;
  int32_t relativeX, relativeY, width, height;
};

// The position in this table is the window number used for Windows, WindowHistory and the
// canvases, so the order must stay; entry 0 becomes the main window.
constexpr TWindowDefaults kWindowDefaults[kWindowCount] = {
    {"Tavlo", 0, 0, 640, 480},          {"MessageWindow", 60, 350, 520, 110},
    {"SelectWindow", 80, 220, 400, 110}, {"UserWindow1", 0, 0, 100, 100},
    {"UserWindow2", 0, 0, 100, 100},    {"UserWindow3", 0, 0, 100, 100},
};

struct TCursorKey {
  const char* key;
  const char* resource;
};

// Entry 0 serves cursor slot 1 and entry 3 slot 4; LoadCursors subtracts one from the slot.
constexpr TCursorKey kCursorKeys[4] = {
    {"MouseCursorNormal", "DEFCUR"},
    {"MouseCursorKeyWait", "KEYCUR"},
    {"MouseCursorTimeCount", "TIMECUR"},
    {"MouseCursorClickAble", "SELCUR"},
};

// The comparison is exact, case included; any other value, "AutoSelect" among them, leaves the
// choice to the device layer.
platform::TMPDeviceTypes DeviceTypeFor(const std::string& value) {
  if (value == "Sequencer") return platform::TMPDeviceTypes::dtSequencer;
  if (value == "WaveAudio") return platform::TMPDeviceTypes::dtWaveAudio;
  return platform::TMPDeviceTypes::dtAutoSelect;
}

}  // namespace

// The program's own path with its extension changed to ".tvp" (CP932).
std::string DefaultTitlePath() {
  std::string path = platform::ProgramPath();
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot counts as an extension when it comes after the last slash: "/opt/Player.exe" loses
  // ".exe", while "/opt/app.d/Player" is kept whole and just gains ".tvp".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
  return platform::FromNativePath(path + ".tvp");
}

TfrmMain::TfrmMain(TPlayerServices services, TPlayerOptions options)
    : Services_(std::move(services)), Options_(std::move(options)) {}

TfrmMain::~TfrmMain() { FormDestroy(); }

void TfrmMain::CreateObjects() {
  // Made first because FormDestroy takes a null CanvasCtrl to mean there is nothing to release; a
  // failure further down is then still cleaned up.
  CanvasCtrl = std::make_unique<TTrueCanvasCtrl>();
  AccessControl = std::make_unique<TTavloAccessControl>();
  AccessControl->Document = &TavloFileCtrl;
  ChangeDisplay = std::make_unique<TChangeDisplay>(*Services_.Display);
  // The callback keeps a reference to the desktop, which therefore has to outlive MessageOut.
  MessageOut = std::make_unique<TMessageOut>(
      [&desktop = Desktop()](int w, int h) { return desktop.CreateSurface(w, h); });
  TimerWindow = Desktop().CreateCountDownWindow();
  for (int i = 0; i < kWindowCount; ++i) {
    Windows[i] = Desktop().CreateDisplayWindow(*this);
    Windows[i]->AccessControl = AccessControl.get();
    Windows[i]->WindowIndex = i;
    Windows[i]->BlockName = kWindowDefaults[i].blockName;
    Windows[i]->DefaultRelativeToMainX = kWindowDefaults[i].relativeX;
    Windows[i]->DefaultRelativeToMainY = kWindowDefaults[i].relativeY;
    Windows[i]->DefaultImageWidth = kWindowDefaults[i].width;
    Windows[i]->DefaultImageHeight = kWindowDefaults[i].height;
    Windows[i]->IsMainWindow = i == 0;
  }
  MediaPlayer1 = std::make_unique<platform::TMediaPlayer>();
  MediaPlayer2 = std::make_unique<platform::TMediaPlayer>();
  // Both callbacks hold a bare pointer to the engine; FormDestroy closes and frees the players
  // before the engine's members go.
  MediaPlayer1->OnNotify = [this](platform::TMPNotifyValues value) {
    MediaPlayer1Notify(static_cast<int>(value));
  };
  MediaPlayer2->OnNotify = [this](platform::TMPNotifyValues value) {
    MediaPlayer2Notify(static_cast<int>(value));
  };
}

void TfrmMain::ReadRegistry() {
  platform::TRegistry reg;
  int32_t top = 0, left = 0;
  // Set before the key is opened, so a first run or a missing value keeps this font and the
  // position 0, 0.
  DefaultFont = platform::Sj("ＭＳ Ｐゴシック");
  // Read only: a first run's key is made when the settings are written.
  if (reg.OpenKey(kPlayerKey, false)) {
    if (reg.ValueExists("MainFormPosTop")) top = reg.ReadInteger("MainFormPosTop");
    if (reg.ValueExists("MainFormPosLeft")) left = reg.ReadInteger("MainFormPosLeft");
    if (reg.ValueExists("DefaultFont")) DefaultFont = reg.ReadString("DefaultFont");
  }
  Windows[0]->MoveTo(left, top);
  for (auto& window : Windows) window->DefaultFont = DefaultFont;
}

// Runs during destruction, where an escaping exception would end the program, so a failure is
// printed and the shut-down goes on.
void TfrmMain::WriteRegistry() const {
  try {
    platform::TRegistry reg;
    if (!reg.OpenKey(kPlayerKey, true)) return;
    reg.WriteInteger("MainFormPosTop", Windows[0]->Top());
    reg.WriteInteger("MainFormPosLeft", Windows[0]->Left());
    reg.WriteString("DefaultFont", DefaultFont);
    reg.WriteInteger("Version", 2010);
    reg.WriteInteger("SetupVersion", 6);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "TavloRun: the player settings were not saved: %s\n", e.what());
  }
}

void TfrmMain::SetupWindows() {
  for (int i = 0; i < kWindowCount; ++i) {
    // Has to come before the two canvas calls, which pass on the image and the size the window has
    // after its set-up from the title.
    Windows[i]->SetupWindow(TavloFileCtrl);
    CanvasCtrl->SetWindowImage(i, &Windows[i]->Image());
    CanvasCtrl->SetScreenSize(i, Windows[i]->ImageWidth, Windows[i]->ImageHeight);
  }
}

// The children keep their offsets from MainWindow's client corner, the same
// reference point its move reports give.
void TfrmMain::PlaceWindows() { MainWindowMoved(Windows[0]->ClientLeft(), Windows[0]->ClientTop()); }

// These numbers are read with StrToInt and no fallback: a missing key takes its default text, but
// one that does not convert raises an error that FormCreate reports before ending the player. The
// window offsets in FormCreate use StrToIntDef and fall back instead.
void TfrmMain::ReadMessageSettings() {
  auto head = [this](const char* key, const std::string& def) {
    return TavloFileCtrl.ReadHeadValue("Tavlo", key, def);
  };
  SelectChange = platform::StrToInt(head("SelectChange", "0")) > 0;
  if (platform::StrToInt(head("ShowKeyWaitChar", "0")) > 0) {
    MessageOut->ShowKeyWaitChar = true;
    MessageOut->KeyWaitChar = head("KeyWaitChar", platform::Sj("▼"));
  }
  MsgLineWaitNormal = platform::StrToInt(head("MsgLineWaitNormal", "300"));
  MsgLineWaitFast = platform::StrToInt(head("MsgLineWaitFast", "60"));
  MsgLineWaitSlow = platform::StrToInt(head("MsgLineWaitSlow", "500"));
  MsgCharWaitNormal = platform::StrToInt(head("MsgCharWaitNormal", "60"));
  MsgCharWaitFast = platform::StrToInt(head("MsgCharWaitFast", "20"));
  MsgCharWaitSlow = platform::StrToInt(head("MsgCharWaitSlow", "120"));
}

void TfrmMain::LoadCursors() {
  for (int slot = 1; slot <= 4; ++slot) {
    const auto& entry = kCursorKeys[slot - 1];
    const std::string value = TavloFileCtrl.ReadHeadValue("Tavlo", entry.key, "Default");
    bool loaded = false;
    // A named cursor file has to resolve and then load; if either step fails, the slot gets the
    // built-in cursor, just as for "Default".
    if (value != "Default") {
      const std::string path = AccessControl->ResolveFile(value);
      if (path != kNoEntry) loaded = Desktop().LoadCursorFile(slot, path);
    }
    if (!loaded) Desktop().LoadBuiltinCursor(slot, entry.resource);
  }
}

void TfrmMain::PrefetchOpeningPicture() {
  const std::string opening = TavloFileCtrl.ReadHeadValue("Tavlo", "Opening", "Default");
  if (opening == "Default") return;
  // Without a quiet loader no helper is started, and ShowOpeningPicture loads the picture itself.
  if (auto load = AccessControl->QuietBitmapLoader(opening))
    OpeningPrefetch_ = TOpeningPrefetch::ForPicture(TitlePath, opening, std::move(load));
}

void TfrmMain::ShowOpeningPicture() {
  const std::string opening = TavloFileCtrl.ReadHeadValue("Tavlo", "Opening", "Default");
  platform::TBitmap picture;
  bool fetched = false;
  if (OpeningPrefetch_) {
    if (std::optional<platform::TBitmap> result = OpeningPrefetch_->Take(TitlePath, opening)) {
      picture = std::move(*result);
      fetched = true;
    }
    OpeningPrefetch_.reset();
  }
  // The order of the tests matters: a fetched picture skips LoadPicture, so the file is not read a
  // second time.
  if (opening != "Default" && (fetched || AccessControl->LoadPicture(opening, picture))) {
    // The direct copy needs a full pixel buffer, 307200 entries for 640 by 480. The casts come
    // before the product so that it is not computed in 32-bit integers.
    if (picture.Pixels.size() >= size_t(picture.Width) * size_t(picture.Height)) {
      // Straight onto the screen canvas, as a plain DrawSource would put it:
      // every drawing refills the source canvas first, so a copy there
      // would only hold another full-size picture while the opening shows.
      CopyBitmapToCanvas(picture, 0, 0, picture.Width, picture.Height, CanvasCtrl->GetScreenDC(0), 0, 0);
    } else {
      CanvasCtrl->SetSourceSize(0, picture.Width, picture.Height);
      LoadBitmapIntoCanvas(picture, CanvasCtrl->GetSourceDC(0));
      CanvasCtrl->DrawSource(0, 0, 0);
    }
    // The picture is recorded as a Graphic line, so replaying the main window's history draws it
    // again. The white fill below leaves no record.
    TCmdGraphic record;
    record.FileName = opening;
    record.ShowNow = false;
    record.Effect = 0;
    WindowHistory[0].push_back(TCmdCtrl::BuildGraphic(record));
  } else {
    CanvasCtrl->GetScreenDC(0).Fill(255, 255, 255);
  }
}

void TfrmMain::PrepareDocumentAndHelp() {
  // Holds the name from the header until it resolves to a file; DocumentAvailable is set in that
  // case alone and decides whether the popup menu shows the item.
  DocumentPath = TavloFileCtrl.ReadHeadValue("Tavlo", "Document", "");
  const std::string help = platform::ProgramDirectory() + "/TavloRun.hlp";
  HelpAvailable = platform::FileExists(platform::FromNativePath(help));
  if (!DocumentPath.empty()) {
    const std::string resolved = AccessControl->ResolveFile(DocumentPath);
    if (resolved != kNoEntry) {
      DocumentPath = resolved;
      DocumentAvailable = true;
    }
  }
}

void TfrmMain::PrepareSaveDocument() {
  SaveDocument.Clear();
  SaveDocument.WriteHeadValue("Tavlo", "FileType", "TVL21SAVE");
  const std::string& saveFile = AccessControl->GetSaveFileName();
  if (platform::FileExists(saveFile)) {
    // Caught here rather than in FormCreate, so a save file that does not load is reported without
    // ending the start-up.
    try {
      SaveDocument.LoadFromFile(saveFile);
    } catch (const std::exception& e) {
      platform::ShowError(e.what());
    }
  }
}

bool TfrmMain::FormCreate() {
  CreateObjects();
  ReadRegistry();
  WaitState = wsReady;
  NextLine = 0;
  TimerActive = false;
  MusicName.clear();
  MusicPlaying = SoundPlaying = false;
  MusicPlaysLeft = 0;
  KeyHeld = false;
  SaveName.clear();

  TitlePath = Options_.TitlePath.empty() ? DefaultTitlePath() : Options_.TitlePath;
  if (!AccessControl->Open(TitlePath)) {
    platform::SetExitStatus(1);
    EndPlayer("open-failed");
    return false;
  }
  // A file without a single block (a text opened by mistake, a package
  // without its script) is no title: the settings file beside it stays as
  // it is.
  TitleOpened_ = !TavloFileCtrl.GetBlockIndex().empty();

  try {
    // Read and decoded while the windows are set up, unless it is already
    // on its way; shown at its step.
    OpeningPrefetch_ = std::move(Options_.OpeningPrefetch);
    // A helper handed over in the options is kept; starting another would load the same picture
    // twice.
    if (!OpeningPrefetch_) PrefetchOpeningPicture();
    if (AccessControl->DisplayChange) {
      const int32_t w = platform::StrToIntDef(TavloFileCtrl.ReadHeadValue("Tavlo", "ImageWidth", "640"), 640);
      const int32_t h = platform::StrToIntDef(TavloFileCtrl.ReadHeadValue("Tavlo", "ImageHeight", "480"), 480);
      Services_.Display->OfferSize(w, h);
      if (!ChangeDisplay->ChangeMode(w, h, 16)) ChangeDisplay->ChangeMode(w, h, 0);
    }
    // The offsets must be set before PlaceWindows, which moves the count-down window along with
    // the main one.
    TimerWindow->RelativeToMainX =
        platform::StrToIntDef(TavloFileCtrl.ReadHeadValue("TimerWindow", "RelativeToMainX", "0"), 0);
    TimerWindow->RelativeToMainY =
        platform::StrToIntDef(TavloFileCtrl.ReadHeadValue("TimerWindow", "RelativeToMainY", "0"), 0);
    SetupWindows();
    // Full screen comes before PlaceWindows, because the other windows are placed from the main
    // window's client corner.
    if (ChangeDisplay->Changed()) Windows[0]->SetFullScreen(true);
    PlaceWindows();
    Desktop().SetApplicationTitle(
        TavloFileCtrl.ReadHeadValue("Tavlo", "Title", platform::Sj("Tavloプレーヤー９５")));
    MediaPlayer1->SetDeviceType(DeviceTypeFor(TavloFileCtrl.ReadHeadValue("Tavlo", "MciMusic", "AutoSelect")));
    MediaPlayer2->SetDeviceType(DeviceTypeFor(TavloFileCtrl.ReadHeadValue("Tavlo", "MciSound", "AutoSelect")));
    ReadMessageSettings();
    LoadCursors();
    CurrentBook = TavloFileCtrl.ReadHeadValue("Tavlo", "StartBook", platform::Sj("スタートブック"));
    CurrentPage = TavloFileCtrl.ReadHeadValue("Tavlo", "StartPage", platform::Sj("スタートページ"));
    Windows[0]->SetCaption(TavloFileCtrl.ReadHeadValue("Tavlo", "Title", "Interactive Tavlo Player"));
    ShowOpeningPicture();
    CanvasCtrl->ShowScreen(0, true);
    Variables.InitFromHeader(TavloFileCtrl);
    PrepareDocumentAndHelp();
    PrepareSaveDocument();
    // Shown after the opening picture is on its canvas, so the window does not appear without it.
    Windows[0]->Show();
    InstallReaderInput();
    LoadReaderState();
  } catch (const std::exception& e) {
    // A setting that does not convert: report it and end cleanly rather
    // than interpret with half-initialised state.
    platform::ShowError(e.what());
    platform::SetExitStatus(2);
    EndPlayer("open-failed");
    return false;
  }
  // Until now IdleStep has returned at once, so messages pumped during the start-up could not run
  // a script line on half-made state.
  Created_ = true;
  UpdateCursor();
  return true;
}

void TfrmMain::FormDestroy() {
  if (!CanvasCtrl) return;  // never created, or already destroyed
  // Reads the main window's position, so it has to run before the windows are released below.
  if (Windows[0]) WriteRegistry();
  if (TitleOpened_) SaveReaderState();
  if (ChangeDisplay) ChangeDisplay->RestoreMode();
  if (AccessControl && TitleOpened_) AccessControl->Close();
  if (MediaPlayer1) MediaPlayer1->Close();
  if (MediaPlayer2) MediaPlayer2->Close();
  // The windows hold bare pointers to AccessControl, so they go before it does.
  for (auto& window : Windows) window.reset();
  TimerWindow.reset();
  CallStack.clear();
  CanvasCtrl.reset();
  AccessControl.reset();
  ChangeDisplay.reset();
  MessageOut.reset();
  MediaPlayer1.reset();
  MediaPlayer2.reset();
  Created_ = false;
}

void TfrmMain::ShowScreen(int window, bool repaint) { CanvasCtrl->ShowScreen(window, repaint); }

void TfrmMain::UserPress() { MessageOut->UserPress(); }
void TfrmMain::UserRelease() { MessageOut->UserRelease(); }

// Autoplay and snapshots.

void TfrmMain::OnWaitEntered() {
  // Called on each idle step of a wait, but the work below is done once per wait. IdleStep sets
  // LastWaitState_ to wsBusy before each line, so two key waits in a row still count as two.
  if (WaitState == LastWaitState_) return;
  LastWaitState_ = WaitState;
  WaitEnteredTick_ = platform::GetTickCount();
  // Areas that appeared under a still pointer show their hover state now.
  if (WaitState == wsKeyWait || WaitState == wsClickWait)
    for (int i = 0; i < kWindowCount; ++i) Windows[i]->HoverAtPointer();
  if (Options_.SnapshotDir.empty()) return;
  ::mkdir(Options_.SnapshotDir.c_str(), 0755);
  // One number covers all pictures of the same wait: the first gives "0001-window0.png" and, when
  // the count-down is visible, "0001-timer.png".
  ++SnapshotCount_;
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%04d", SnapshotCount_);
  for (int i = 0; i < kWindowCount; ++i) {
    if (!Windows[i]->Visible()) continue;
    Windows[i]->SaveSnapshot(Options_.SnapshotDir + "/" + prefix + "-window" + std::to_string(i) + ".png");
  }
  if (TimerWindow->Visible())
    TimerWindow->SaveSnapshot(Options_.SnapshotDir + "/" + prefix + "-timer.png");
}

int32_t TfrmMain::AutoplayDue() {
  if (Options_.AutoplayMs < 0) return -1;
  if (WaitState != wsKeyWait && WaitState != wsClickWait) return -1;
  // The difference survives a wrap of the tick counter: a wait begun at 4294967290 and checked at
  // 10 gives 16 milliseconds.
  const int32_t waited = static_cast<int32_t>(platform::GetTickCount() - WaitEnteredTick_);
  // With a delay of 1000 and 400 already waited, the loop is told to come back in 600.
  if (waited < Options_.AutoplayMs) return Options_.AutoplayMs - waited;
  // Forgets the current wait: if the click below does not end it, the next idle step counts it as
  // new, with a fresh start time and another snapshot.
  LastWaitState_ = wsReady;
  if (WaitState == wsKeyWait) {
    WaitState = wsReady;
    return 0;
  }
  // A click wait: the clickable areas in a fixed order, one per visit.
  std::vector<std::pair<int, int32_t>> areas;
  // GetLastArea is an index, not a count, hence the inclusive bound; a window answering -1 adds
  // nothing.
  for (int i = 0; i < kWindowCount; ++i)
    for (int32_t k = 0; k <= Windows[i]->GetLastArea(); ++k) areas.emplace_back(i, k);
  if (areas.empty()) return -1;
  // The cursor runs on across waits, so repeated visits take different areas: with three areas, a
  // cursor of 4 picks the second one.
  const auto [window, k] = areas[static_cast<size_t>(AutoplayAreaCursor_++) % areas.size()];
  TCmdClickAble area;
  Windows[window]->GetArea(k, area);
  const int32_t x = (area.Options.PosLeft + area.Options.PosRight) / 2;
  const int32_t y = (area.Options.PosTop + area.Options.PosBottom) / 2;
  // Press and release go through the window's own mouse handlers at the middle of the area, so
  // edges of 100 and 200 give 150.
  Windows[window]->imgScreenMouseDown(1, x, y);
  Windows[window]->imgScreenMouseUp(1, x, y);
  return 0;
}

}  // namespace tavlo::player
