// The player's modal dialogs as the engine opens them: what each shows and
// gives back. Texts are CP932 unless named otherwise.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tavlo::player {

// What the player settings show and, after OK, give back.
struct TConfigView {
  bool DisplayChange = false;
  bool UseMusic = false;
  bool UseSound = false;
  std::string DefaultFont;
  int MusicVolume = 100;  // percent, 0..100
  int SoundVolume = 100;
};

// The About box's label texts.
struct TVersionView {
  std::string TvsFile;
  std::string Version;
  std::string FileCopyright;
};

// The save-slot list, used for saving (IsSave) and for loading: one line per
// slot label; the chosen line comes back in SelectedIndex.
struct TSaveSelectView {
  bool IsSave = false;
  int32_t SelectedIndex = -1;
  std::vector<std::string> SlotNames;
  // Optional, per line: when the slot was saved ("" unknown) and a small
  // picture of it (UTF-8 path, "" none), shown beside the list.
  std::vector<std::string> SlotTimes;
  std::vector<std::string> SlotPictures;
};

// The reader's own settings.
struct TReaderSettingsView {
  int32_t TextSpeedPercent = 100;  // a factor on the script's own waits
  int32_t AutoBaseMs = 1500;
  int32_t AutoPerCharMs = 60;
  bool SkipUnreadToo = false;
  bool ReadAloud = false;  // disabled, with a note, without a speech engine
  std::string KeysText;  // shown as it is
};

// The modal dialogs. Each answers true when confirmed and then gives back
// what was entered; Cancel leaves the values as they were. Unattended,
// nothing is shown and the answer is Cancel, except that InputQuery logs its
// prompt and confirms the initial value.
class TPlayerDialogs {
 public:
  virtual ~TPlayerDialogs() = default;

  virtual bool ExecuteConfig(TConfigView& values) = 0;
  virtual bool ExecuteVersion(const TVersionView& texts) = 0;
  virtual bool ExecuteSaveSelect(TSaveSelectView& list) = 0;
  virtual bool ExecuteReaderSettings(TReaderSettingsView& values) = 0;
  // One line of text; `value` is the initial text and, after OK, the
  // entered one. An empty caption means the application's title.
  virtual bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) = 0;
};

}  // namespace tavlo::player
