/*
 * Plays one media file per player: Open reads the file, settles on MIDI or wave and checks or
 * decodes it, and Play starts it on the shared AudioSession. TMediaPlayer forwards to a shared
 * Impl, which is the session's listener and can outlive the player. Stop, a new Play or Open, a
 * takeover and the natural end all finish a play through FinishPlay, and the outcome reaches
 * OnNotify later through the main thread's queue. A repeating MIDI song that went on by itself is
 * a continuation, kept until a Play adopts it or it is dropped.
 */
#include "platform/media/MediaPlayer.h"

#include <algorithm>
#include <cctype>

#include "platform/media/AudioSession.h"
#include "platform/Cp932.h"
#include "platform/EventPump.h"
#include "platform/FileSystem.h"
#include "platform/media/MidiFile.h"
#include "platform/media/SdlMixerLibrary.h"
#include "platform/Trace.h"

namespace tavlo::platform {
namespace {

// The functions belong to the session, which outlives what it loaded.
struct ChunkDeleter {
  const SdlMixerApi* api = nullptr;
  void operator()(Mix_Chunk* chunk) const { api->Mix_FreeChunk(chunk); }
};
using ChunkPtr = std::unique_ptr<Mix_Chunk, ChunkDeleter>;

// The dot is part of the answer: "se\A.WAV" gives ".wav". A dot before the last separator belongs
// to a folder, so "v1.0\song" gives an empty text.
std::string LowerExtension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t sep = path.find_last_of("\\/");
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return {};
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// An explicit type wins, then a known extension. Otherwise the bytes decide, and whatever is not
// recognised as MIDI counts as wave.
TMPDeviceTypes ChooseDevice(TMPDeviceTypes type, const std::string& path, std::string_view bytes) {
  if (type != TMPDeviceTypes::dtAutoSelect) return type;
  const std::string ext = LowerExtension(path);
  if (ext == ".mid" || ext == ".midi" || ext == ".rmi") return TMPDeviceTypes::dtSequencer;
  if (ext == ".wav") return TMPDeviceTypes::dtWaveAudio;
  return SniffMediaContent(bytes) == MediaContent::Midi ? TMPDeviceTypes::dtSequencer
                                                        : TMPDeviceTypes::dtWaveAudio;
}

std::string MixerReason(const SdlMixerApi& api, const std::string& what) {
  const char* detail = api.SDL_GetError();
  if (!detail || !*detail) return what;
  return what + " (" + detail + ")";
}

// What an open device holds: the MIDI file's bytes, or the decoded wave.
struct Media {
  std::string bytes;
  bool midi = false;
  ChunkPtr chunk;
};

}  // namespace

class TMediaPlayer::Impl final : public AudioListener, public std::enable_shared_from_this<Impl> {
 public:
  explicit Impl(TMediaPlayer* self) : self_(self) {}
  ~Impl() { Shutdown(); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // Order matters: the handler is cut off first, the sound is halted before its chunk is freed,
  // and the session goes last because freeing the chunk uses its functions. A second run, from
  // ~Impl, finds nothing left to do.
  void Shutdown() {
    self_ = nullptr;
    Halt();
    playing_ = false;
    media_.reset();
    if (session_) session_->ReleaseChannel(channel_);
    channel_ = -1;
    session_.reset();
  }

  TMPDeviceTypes deviceType = TMPDeviceTypes::dtAutoSelect;
  std::string fileName;
  // These two hold for one Play, which clears them; unset means notify and do not wait.
  std::optional<bool> notifyNext;
  std::optional<bool> waitNext;
  std::string errorText;
  bool repeat = false;
  int volume = 100;

  bool Open();
  bool Play();
  void Stop() { EndPlay(TMPNotifyValues::nvAborted); }
  void Close() {
    EndPlay(TMPNotifyValues::nvAborted);
    media_.reset();
  }

  void PlaybackEnded(bool continuing) override {
    continuing_ = continuing;
    FinishPlay(TMPNotifyValues::nvSuccessful);
    // Without a notification no handler will come that could play the next pass, so it is stopped
    // now. Otherwise Deliver does this after the handler.
    if (!playNotifies_) DropContinuation();
  }
  void PlaybackTakenOver() override {
    continuing_ = false;
    FinishPlay(TMPNotifyValues::nvSuperseded);
  }
  void ApplyRepeat() {
    if (session_ && media_ && media_->midi) session_->SetMusicRepeat(this, repeat);
  }
  void ApplyVolume() {
    if (!session_ || !media_) return;
    if (media_->midi)
      session_->SetMusicVolume(this, volume);
    else
      session_->SetChannelVolume(channel_, volume);
  }

 private:
  bool Fail(const std::string& reason) {
    errorText = fileName + "\n" + reason;
    return false;
  }
  bool EnsureSession();
  bool LoadMidi(Media& media);
  bool LoadWave(Media& media);
  bool Start();
  void Halt();
  void DropContinuation();
  void EndPlay(TMPNotifyValues value, bool keepContinuation = false);
  void FinishPlay(TMPNotifyValues value);
  void Notify(TMPNotifyValues value);
  void Deliver(TMPNotifyValues value);

  TMediaPlayer* self_;
  std::shared_ptr<AudioSession> session_;
  int channel_ = -1;
  // Declared after session_ and so destroyed before it, while the function that frees the chunk is
  // still available.
  std::optional<Media> media_;
  bool playing_ = false;
  // The MIDI song went on into its next pass by itself; a Play adopts it.
  bool continuing_ = false;
  // Whether the current play reports its outcome; fixed when Play begins.
  bool playNotifies_ = false;
  // Tells a waiting Play whether the running play is still its own.
  unsigned playSerial_ = 0;
};

bool TMediaPlayer::Impl::EnsureSession() {
  if (session_) return true;
  std::string error;
  session_ = AudioSession::Acquire(error);
  if (!session_) return Fail(Sj("オーディオデバイスを開けません。") + " (" + error + ")");
  // With no free channel this is -1: MIDI still plays, but starting a wave fails.
  channel_ = session_->ReserveChannel();
  return true;
}

bool TMediaPlayer::Impl::LoadMidi(Media& media) {
  const std::string_view smf = MidiPayload(media.bytes);
  // The file's structure is checked first, so malformed data is refused without loading the
  // synthesizer.
  if (const auto problem = CheckStandardMidi(smf)) return Fail(*problem);
  if (const auto problem = session_->CheckMidi(smf)) return Fail(*problem);
  media.midi = true;
  return true;
}

bool TMediaPlayer::Impl::LoadWave(Media& media) {
  if (SniffMediaContent(media.bytes) == MediaContent::Midi)
    return Fail(Sj("MIDI ファイルはウェーブオーディオでは再生できません。"));
  const SdlMixerApi& api = session_->Mixer();
  SDL_RWops* rw =
      api.SDL_RWFromConstMem(media.bytes.data(), static_cast<int>(media.bytes.size()));
  // The stream reads media.bytes in place, so they must stay until this returns. The 1 makes the
  // loader close rw, also when it fails.
  if (rw) media.chunk.reset(api.Mix_LoadWAV_RW(rw, 1));
  if (!media.chunk) return Fail(MixerReason(api, Sj("サウンドファイルとして読み込めません。")));
  // The samples are decoded; the file's bytes are no longer needed.
  media.bytes = std::string();
  return true;
}

bool TMediaPlayer::Impl::Open() {
  // The old play and media go before anything can fail, and media_ is set again only after loading
  // succeeded. After a failed Open, Play therefore reports that no device is open.
  EndPlay(TMPNotifyValues::nvSuperseded);
  media_.reset();
  errorText.clear();
  if (!EnsureSession()) return false;
  auto bytes = ReadWholeFile(fileName);
  if (!bytes)
    return Fail(FileExists(fileName) ? Sj("ファイルを読み込めません。")
                                     : Sj("ファイルが見つかりません。"));
  const SdlMixerApi* const api = &session_->Mixer();
  Media media{std::move(*bytes), false, ChunkPtr(nullptr, ChunkDeleter{api})};
  const bool sequencer =
      ChooseDevice(deviceType, fileName, media.bytes) == TMPDeviceTypes::dtSequencer;
  if (!(sequencer ? LoadMidi(media) : LoadWave(media))) return false;
  media_ = std::move(media);
  return true;
}

// Needs media_, which in turn implies a session. A song already in its next pass is taken over as
// it runs; if that is refused, the leftover is halted and the song starts anew.
bool TMediaPlayer::Impl::Start() {
  if (media_->midi) {
    if (continuing_ && session_->AdoptMusic(this)) {
      continuing_ = false;
      return true;
    }
    DropContinuation();
    return session_->PlayMusic(MidiPayload(media_->bytes), this, repeat, volume);
  }
  return session_->PlayChannel(channel_, media_->chunk.get(), this, volume);
}

bool TMediaPlayer::Impl::Play() {
  // Read and cleared before anything can fail, so a failed Play uses them up too.
  const bool notify = notifyNext.value_or(true);
  const bool wait = waitNext.value_or(false);
  notifyNext.reset();
  waitNext.reset();
  // A play still active is reported as superseded under its own notify setting, so playNotifies_
  // may change only afterwards. A continuation is left for Start to adopt.
  EndPlay(TMPNotifyValues::nvSuperseded, /*keepContinuation=*/true);
  errorText.clear();
  playNotifies_ = notify;
  if (!media_) {
    Notify(TMPNotifyValues::nvFailure);
    return Fail(Sj("デバイスが開かれていません。"));
  }
  if (!Start()) {
    Notify(TMPNotifyValues::nvFailure);
    return Fail(MixerReason(session_->Mixer(), Sj("演奏を開始できません。")));
  }
  playing_ = true;
  const unsigned serial = ++playSerial_;
  if (wait) {
    // Handlers run during the wait may stop, replace or destroy this player.
    const std::weak_ptr<Impl> alive = weak_from_this();
    WaitUntil(kNoDeadline, [&alive, serial] {
      // The serial covers a handler that starts another play: if this one is 3, playing_ is true
      // again but playSerial_ is 4, and the wait ends.
      const auto self = alive.lock();
      return !self || !self->playing_ || self->playSerial_ != serial;
    });
  }
  return true;
}

void TMediaPlayer::Impl::Halt() {
  continuing_ = false;
  if (!session_ || !media_) return;
  // The music stream may belong to another player by now, and HaltMusic then does nothing; the
  // wave channel is this player's own.
  if (media_->midi)
    session_->HaltMusic(this);
  else
    session_->HaltChannel(channel_);
}

void TMediaPlayer::Impl::DropContinuation() {
  if (continuing_) Halt();
}

// When nothing plays there is no outcome to report, only a possible continuation to stop.
void TMediaPlayer::Impl::EndPlay(TMPNotifyValues value, bool keepContinuation) {
  if (!playing_) {
    if (!keepContinuation) DropContinuation();
    return;
  }
  // Halting also removes this listener from the session, so the end is reported once, by the
  // FinishPlay below.
  Halt();
  FinishPlay(value);
}

void TMediaPlayer::Impl::FinishPlay(TMPNotifyValues value) {
  if (!playing_) return;
  // Cleared first, which makes a second end do nothing and lets a waiting Play return.
  playing_ = false;
  Notify(value);
}

void TMediaPlayer::Impl::Notify(TMPNotifyValues value) {
  if (!playNotifies_) return;
  // The weak pointer lets a notice still in the queue lapse once the Impl is gone.
  PostToMainThread([alive = weak_from_this(), value] {
    if (const auto self = alive.lock()) self->Deliver(value);
  });
}

void TMediaPlayer::Impl::Deliver(TMPNotifyValues value) {
  if (self_ && self_->OnNotify) {
    // A copy: the handler may replace OnNotify or destroy the player.
    const auto handler = self_->OnNotify;
    // A handler's exception is traced and dropped here, so it does not unwind into the event loop
    // that runs the posted task.
    try {
      handler(value);
    } catch (const std::exception& e) {
      Trace::Event({"media-notify-exception", e.what()});
    } catch (...) {
      Trace::Event({"media-notify-exception"});
    }
  }
  // A pass that went on by itself and that the handler did not play.
  if (value == TMPNotifyValues::nvSuccessful) DropContinuation();
}

TMediaPlayer::TMediaPlayer() : impl_(std::make_shared<Impl>(this)) {}
// Called explicitly, since a Play still waiting may hold the Impl and put off its destructor.
TMediaPlayer::~TMediaPlayer() { impl_->Shutdown(); }

void TMediaPlayer::SetDeviceType(TMPDeviceTypes type) { impl_->deviceType = type; }
TMPDeviceTypes TMediaPlayer::DeviceType() const { return impl_->deviceType; }
void TMediaPlayer::SetFileName(std::string cp932Path) { impl_->fileName = std::move(cp932Path); }
const std::string& TMediaPlayer::FileName() const { return impl_->fileName; }
bool TMediaPlayer::Open() { return impl_->Open(); }
bool TMediaPlayer::Play() {
  // The Impl outlives a handler that destroys this player during the wait.
  const auto impl = impl_;
  return impl->Play();
}
void TMediaPlayer::Stop() { impl_->Stop(); }
void TMediaPlayer::Close() { impl_->Close(); }
void TMediaPlayer::SetNotify(bool notify) { impl_->notifyNext = notify; }
void TMediaPlayer::SetWait(bool wait) { impl_->waitNext = wait; }
void TMediaPlayer::SetRepeat(bool repeat) {
  impl_->repeat = repeat;
  impl_->ApplyRepeat();
}
void TMediaPlayer::SetVolume(int percent) {
  // Stored clamped, so 130 reads back as 100; it also applies to later plays.
  impl_->volume = std::clamp(percent, 0, 100);
  impl_->ApplyVolume();
}
int TMediaPlayer::Volume() const { return impl_->volume; }
const std::string& TMediaPlayer::ErrorText() const { return impl_->errorText; }

}  // namespace tavlo::platform
