// Music and sound effects: the executors of Music, Sound and MusicStop, the
// sound stop, the device notifications and the music switch of the settings.
#include "platform/Cp932.h"
#include "player/engine/Main.h"
#include "platform/media/MediaPlayer.h"
#include "platform/MessageBox.h"
#include "player/resources/ca_ctrl.h"

namespace tavlo::player {
namespace {

using platform::TMediaPlayer;
using platform::TMPNotifyValues;

std::string NotFoundText(const std::string& fileName) {
  return fileName + platform::Sj("が見つかりません\nこの行を無視して実行します");
}

// Opens the file on the device; a file the device cannot take is reported
// with the device's text and leaves the device closed.
// A pass followed by another starts it by itself at its last event, so a
// looped track has no gap; the notification still counts the pass.
void ArmRepeat(TMediaPlayer& player, bool musicPlaying, int playsLeft) {
  player.SetRepeat(musicPlaying && playsLeft != 1);
}

bool OpenDevice(TMediaPlayer& player, const std::string& path) {
  player.SetFileName(path);
  if (player.Open()) return true;
  platform::ShowError(player.ErrorText());
  player.Close();
  return false;
}

}  // namespace

void TfrmMain::Music(const std::string& line) {
  const TCmdMusic record = TCmdCtrl::ParseMusic(line);
  const std::string path = AccessControl->ResolveFile(record.FileName);
  if (path == kNoEntry) {
    if (AccessControl->UseMusic) platform::ShowWarning(NotFoundText(record.FileName));
    return;
  }
  if (AccessControl->UseMusic) {
    MusicStop(line);
    if (!OpenDevice(*MediaPlayer1, path)) return;
    MediaPlayer1->SetVolume(AccessControl->MusicVolume);
    ArmRepeat(*MediaPlayer1, true, record.PlayCount);
    // A refused start is reported by the failure notification.
    MediaPlayer1->Play();
  }
  MusicName = record.FileName;
  MusicPlaying = true;
  MusicPlaysLeft = record.PlayCount;
}

void TfrmMain::MusicStop(const std::string&) {
  if (!AccessControl->UseMusic || !MusicPlaying) return;
  MediaPlayer1->Stop();
  MediaPlayer1->Close();
  MusicPlaying = false;
  MusicPlaysLeft = 0;
}

void TfrmMain::SoundStop() {
  if (!AccessControl->UseSound || !SoundPlaying) return;
  MediaPlayer2->Stop();
  MediaPlayer2->Close();
  SoundPlaying = false;
}

void TfrmMain::Sound(const std::string& line) {
  if (!AccessControl->UseSound) return;
  const TCmdSound record = TCmdCtrl::ParseSound(line);
  const std::string path = AccessControl->ResolveFile(record.FileName);
  if (path == kNoEntry) {
    platform::ShowWarning(NotFoundText(record.FileName));
    return;
  }
  SoundStop();
  if (!OpenDevice(*MediaPlayer2, path)) return;
  MediaPlayer2->SetVolume(AccessControl->SoundVolume);
  if (record.WaitEnd) {
    MediaPlayer2->SetWait(true);
    if (!MediaPlayer2->Play()) platform::ShowError(MediaPlayer2->ErrorText());
    MediaPlayer2->Close();
    return;
  }
  if (!MediaPlayer2->Play()) {
    platform::ShowError(MediaPlayer2->ErrorText());
    MediaPlayer2->Close();
    return;
  }
  SoundPlaying = true;
}

void TfrmMain::MediaPlayer1Notify(int notifyValue) {
  const auto value = static_cast<TMPNotifyValues>(notifyValue);
  // Only plays that ended by themselves count; the end of a play that the
  // engine stopped or replaced must not take a play from the next music.
  const bool endedByItself =
      value == TMPNotifyValues::nvSuccessful || value == TMPNotifyValues::nvFailure;
  if (endedByItself && MusicPlaysLeft > 0) {
    if (MusicPlaysLeft == 1) MusicPlaying = false;
    --MusicPlaysLeft;
  }
  if (value == TMPNotifyValues::nvFailure)
    platform::ShowError(platform::Sj("音楽の演奏コマンドの\n実行に失敗しました。"));
  if (value != TMPNotifyValues::nvSuccessful) return;
  if (MusicPlaying) {
    ArmRepeat(*MediaPlayer1, MusicPlaying, MusicPlaysLeft);
    MediaPlayer1->Play();
  } else {
    MediaPlayer1->Stop();
    MediaPlayer1->Close();
  }
}

void TfrmMain::MediaPlayer2Notify(int notifyValue) {
  if (static_cast<TMPNotifyValues>(notifyValue) != TMPNotifyValues::nvSuccessful) return;
  if (!SoundPlaying) return;
  MediaPlayer2->Stop();
  MediaPlayer2->Close();
  SoundPlaying = false;
}

void TfrmMain::UseMusicChanged(bool on) {
  AccessControl->UseMusic = on;
  if (!MusicPlaying) return;
  if (!on) {
    MediaPlayer1->Stop();
    MediaPlayer1->Close();
    return;
  }
  const std::string path = AccessControl->ResolveFile(MusicName);
  if (path == kNoEntry) return;
  if (!OpenDevice(*MediaPlayer1, path)) return;
  MediaPlayer1->SetVolume(AccessControl->MusicVolume);
  ArmRepeat(*MediaPlayer1, MusicPlaying, MusicPlaysLeft);
  MediaPlayer1->Play();
}

void TfrmMain::ApplyVolumes() {
  MediaPlayer1->SetVolume(AccessControl->MusicVolume);
  MediaPlayer2->SetVolume(AccessControl->SoundVolume);
}

}  // namespace tavlo::player
