// A media player for one music track or one sound effect: a MIDI sequencer
// on the process's synthesizer and a wave-audio device on SDL2_mixer (both
// loaded by the first Open that needs them).
//
// Use (UI thread only):
//   player.SetFileName(path);        // CP932, Windows or native separators
//   if (!player.Open()) ShowError(player.ErrorText());
//   player.Play();                   // returns at once, or at the end after SetWait(true)
//   ... OnNotify(nvSuccessful) at the natural end ...
//   player.Stop(); player.Close();
//
// Device types: dtSequencer plays Standard MIDI files (also RIFF "RMID")
// through the General MIDI sound font; dtWaveAudio plays wave files (and the
// other sample formats SDL_mixer decodes); dtAutoSelect follows the
// extension (.mid .midi .rmi -> sequencer, .wav -> wave audio) and otherwise
// the file's content.
//
// Any number of players sound at once, each wave-audio play on a mixing
// channel of its player. MIDI has a single output: when a second player
// starts MIDI while another player's MIDI plays, the earlier play ends with
// nvSuperseded (its device stays open and can be played again).
//
// Notifications are delivered on the UI thread, from the event pump (never
// from inside the call that caused them; a waited Play handles its own end
// notification before it returns), for plays whose notify flag was set: nvSuccessful at the natural end, nvSuperseded when a Play, an Open or
// another player's MIDI replaces the running play, nvAborted when Stop or
// Close ends it, nvFailure when Play cannot start. Open, Stop and Close give
// no notification of their own.
//
// The end of a MIDI play is the file's last event plus the release of the
// notes still sounding. With SetRepeat(true) a MIDI play that reaches its
// last event starts again at once, without a gap, and then notifies
// nvSuccessful for the pass that ended; a Play from that notification's
// handler continues the pass already running (anything else stops it).
//
// The audio device is opened by the first Open of any player and stays open
// until the last player is destroyed. Without a usable device, without
// SDL2 and SDL2_mixer, or for MIDI without the synthesizer or its sound
// font, Open answers false with a text; nothing hangs.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavlo::platform {

enum class TMPDeviceTypes { dtAutoSelect, dtWaveAudio, dtSequencer };
enum class TMPNotifyValues { nvSuccessful, nvSuperseded, nvAborted, nvFailure };

class TMediaPlayer {
 public:
  TMediaPlayer();
  ~TMediaPlayer();
  TMediaPlayer(const TMediaPlayer&) = delete;
  TMediaPlayer& operator=(const TMediaPlayer&) = delete;

  void SetDeviceType(TMPDeviceTypes type);
  TMPDeviceTypes DeviceType() const;
  void SetFileName(std::string cp932Path);
  const std::string& FileName() const;

  // Loads the file for the device type; a play in progress is superseded and
  // the previous file closed. False when the file is missing, cannot be
  // decoded or no audio device can be opened; ErrorText() then names the
  // file and the reason (CP932).
  bool Open();
  // Starts from the beginning. False (with ErrorText() and an nvFailure
  // notification) when nothing is open or the mixer refuses.
  bool Play();
  // Ends the play (nvAborted); the file stays open.
  void Stop();
  // Ends the play (nvAborted) and releases the file.
  void Close();

  // Both apply to the next Play only. Notify: without a setting, a Play
  // notifies. Wait: the Play returns when the play has ended (or the
  // application is ending), handling events (painting, input,
  // notifications) meanwhile; without a setting it returns at once.
  void SetNotify(bool notify);
  void SetWait(bool wait);

  // Both hold until changed and apply at once to a play in progress.
  void SetRepeat(bool repeat);
  void SetVolume(int percent);  // 0..100, default 100
  int Volume() const;

  // The text of the last failed Open or Play (empty after a success).
  const std::string& ErrorText() const;

  // May play, stop, close or destroy this player.
  std::function<void(TMPNotifyValues)> OnNotify;

 private:
  class Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace tavlo::platform
