/*
 * Plays MIDI songs through one process-wide FluidSynth synthesizer into interleaved 16-bit audio.
 * Shared finds the sound font and creates the synthesizer, Attach sets the output layout, and
 * Start loads presets and hangs a new player on it. Render then pulls blocks on the audio thread,
 * and Advance takes the play from Playing through Releasing to Idle, or seeks back to the start
 * when repeating. Control calls and rendering share the play state under mutex_. The end handler
 * runs with that mutex held, so it must not call the locking methods.
 */
#include "platform/media/MidiSynth.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/Cp932.h"

namespace tavlo::platform {
namespace {

constexpr int kBlock = 64;           // the synthesizer's own block
constexpr int kPolyphony = 64;
constexpr float kInaudible = 0.001f;  // -60 dB of full scale

// With the error code, a path that is missing or cannot be examined answers false instead of
// throwing.
bool IsFile(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// The first existing file of a list separated by ':' or ';'.
std::string FirstExisting(std::string_view list) {
  while (!list.empty()) {
    // npos is the largest value, so the minimum is the nearer separator, or npos when neither is
    // left. For "a.sf2;b.sf2" it is 5.
    const size_t end = std::min(list.find(':'), list.find(';'));
    const std::string entry(list.substr(0, end));
    if (!entry.empty() && IsFile(entry)) return entry;
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return {};
}

// The small General MIDI font of the distribution first, then the system's
// default, then any other installed one.
std::string FindInstalledSoundFont() {
  static const char* const kPreferred[] = {
      "/usr/share/sounds/sf2/TimGM6mb.sf2",
      "/usr/share/sounds/sf2/default-GM.sf2",
      "/usr/share/sounds/sf2/FluidR3_GM.sf2",
      "/usr/share/soundfonts/default.sf2",
      "/usr/share/soundfonts/FluidR3_GM.sf2",
  };
  for (const char* path : kPreferred)
    if (IsFile(path)) return path;
  static const char* const kFolders[] = {
      "/usr/share/sounds/sf2", "/usr/share/soundfonts", "/usr/local/share/soundfonts",
      "/usr/local/share/sounds/sf2"};
  for (const char* folder : kFolders) {
    // A folder that cannot be opened yields an empty iteration. Directory order is unspecified, so
    // with several fonts here the one chosen is not fixed.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      const auto ext = entry.path().extension().string();
      if ((ext == ".sf2" || ext == ".SF2") && IsFile(entry.path())) return entry.path().string();
    }
  }
  return {};
}

std::string FindSoundFont() {
  const char* named = std::getenv("SDL_SOUNDFONTS");
  // A set variable decides alone: when none of its files exists the result is empty, and the
  // installed fonts are not tried.
  if (named && *named) return FirstExisting(named);
  return FindInstalledSoundFont();
}

void Discard(int, const char*, void*) {}

// The library's messages would go to the terminal; failures are reported
// through the players instead.
void SilenceLog(const FluidSynthApi& api) {
  for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
    api.fluid_set_log_function(level, &Discard, nullptr);
}

// Settings for one synthesizer of ours: one core, no threads of its own,
// modest polyphony, samples loaded as the presets are used.
fluid_settings_t* NewSettings(const FluidSynthApi& api, int frequency, int polyphony, bool effects) {
  fluid_settings_t* settings = api.new_fluid_settings();
  if (!settings) return nullptr;
  api.fluid_settings_setint(settings, "synth.cpu-cores", 1);
  api.fluid_settings_setint(settings, "synth.polyphony", polyphony);
  api.fluid_settings_setint(settings, "synth.lock-memory", 0);
  api.fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
  api.fluid_settings_setint(settings, "synth.reverb.active", effects ? 1 : 0);
  api.fluid_settings_setint(settings, "synth.chorus.active", 0);
  // Has to match the rate at which the samples are played, otherwise pitch and tempo shift.
  api.fluid_settings_setnum(settings, "synth.sample-rate", frequency);
  // The player must not reset the synthesizer at the end of a song, which would cut the notes that
  // ring on into a repeated pass. Start does the reset itself.
  api.fluid_settings_setint(settings, "player.reset-synth", 0);
  // Song time advances with the rendered samples, not with a system timer, so rendering a block is
  // what moves the player on.
  api.fluid_settings_setstr(settings, "player.timing-source", "sample");
  return settings;
}

std::string& SoundFontChoice() {
  static std::string chosen;
  return chosen;
}

std::string MissingSoundFontText() {
  return Sj("MIDI の演奏に使うサウンドフォントが見つかりません。\n"
            "パッケージ timgm6mb-soundfont をインストールしてください。");
}

std::string UnreadableSoundFontText(const std::string& path) {
  return Sj("サウンドフォントを読み込めません: ") + Utf8ToCp932(path) + "\n" +
         Sj("パッケージ timgm6mb-soundfont をインストールし直してください。");
}

}  // namespace

MidiSynth::MidiSynth(const FluidSynthApi& api, fluid_settings_t* settings, fluid_synth_t* synth,
                     std::unique_ptr<SoundFontStack> fonts, int frequency)
    : api_(api), settings_(settings), synth_(synth), fonts_(std::move(fonts)), frequency_(frequency) {}

MidiSynth* MidiSynth::Shared(int frequency, std::string& error) {
  static MidiSynth* shared = nullptr;
  // Later calls get the same object; their frequency is ignored and error is left alone.
  if (shared) return shared;
  std::string reason;
  const FluidSynthApi* api = LoadFluidSynth(reason);
  if (!api) {
    error = Sj("MIDI シンセサイザーを読み込めません。") + " (" + reason + ")";
    return nullptr;
  }
  SilenceLog(*api);
  SoundFontChoice() = FindSoundFont();
  if (SoundFontChoice().empty()) {
    error = MissingSoundFontText();
    return nullptr;
  }
  fluid_settings_t* settings = NewSettings(*api, frequency, kPolyphony, true);
  fluid_synth_t* synth = settings ? api->new_fluid_synth(settings) : nullptr;
  if (!synth) {
    if (settings) api->delete_fluid_settings(settings);
    error = Sj("MIDI シンセサイザーを準備できません。");
    return nullptr;
  }
  // The first part of the font: the preset a melodic channel starts with
  // (what a song without events needs).
  auto fonts = std::make_unique<SoundFontStack>(*api, settings, synth, SoundFontChoice());
  if (!fonts->Cover(PresetsOfSong({}))) {
    // Torn down in reverse: the font stack was built on the synthesizer, and the synthesizer on
    // the settings.
    fonts.reset();
    api->delete_fluid_synth(synth);
    api->delete_fluid_settings(settings);
    error = UnreadableSoundFontText(SoundFontChoice());
    return nullptr;
  }
  // Loading leaves freed memory behind.
  ::malloc_trim(0);
  shared = new MidiSynth(*api, settings, synth, std::move(fonts), frequency);
  return shared;
}

std::string MidiSynth::ChosenSoundFont() {
  if (SoundFontChoice().empty()) SoundFontChoice() = FindSoundFont();
  return SoundFontChoice();
}

// The reason comes back both in error and as the result; an empty result means the data was
// accepted.
std::optional<std::string> MidiSynth::Check(std::string_view smf, std::string& error) {
  std::string reason;
  const FluidSynthApi* api = LoadFluidSynth(reason);
  if (!api) {
    error = Sj("MIDI シンセサイザーを読み込めません。") + " (" + reason + ")";
    return error;
  }
  SilenceLog(*api);
  // The file is read by the first block of a scratch player: a file it
  // refuses, or one without any event time, leaves the player done.
  fluid_settings_t* settings = NewSettings(*api, 44100, 1, false);
  fluid_synth_t* synth = settings ? api->new_fluid_synth(settings) : nullptr;
  // Each step runs only if the one before succeeded, so later pointers may be null and the
  // clean-up tests each of them.
  fluid_player_t* player = synth ? api->new_fluid_player(synth) : nullptr;
  bool accepted = false;
  if (player && api->fluid_player_add_mem(player, smf.data(), smf.size()) == FLUID_OK &&
      api->fluid_player_play(player) == FLUID_OK) {
    float left[kBlock], right[kBlock];
    api->fluid_synth_write_float(synth, kBlock, left, 0, 1, right, 0, 1);
    accepted = api->fluid_player_get_status(player) == FLUID_PLAYER_PLAYING &&
               api->fluid_player_get_total_ticks(player) > 0;
  }
  if (player) api->delete_fluid_player(player);
  if (synth) api->delete_fluid_synth(synth);
  if (settings) api->delete_fluid_settings(settings);
  if (accepted) return std::nullopt;
  error = Sj("MIDI シンセサイザーがこのファイルを演奏できません。");
  return error;
}

void MidiSynth::Attach(int channels, EndHandler onEnd) {
  std::lock_guard lock(mutex_);
  channels_ = channels;
  onEnd_ = onEnd;
}

// With channels_ at 0, a Render that still arrives writes silence. The end handler is not told
// about the song dropped here.
void MidiSynth::Detach() {
  std::lock_guard lock(mutex_);
  DropPlayer();
  channels_ = 0;
  onEnd_ = nullptr;
}

// The caller holds mutex_. Clearing continued_ makes a later Adopt fail, and the last call
// silences notes on all channels (-1), which would otherwise outlive the player.
void MidiSynth::DropPlayer() {
  if (player_) api_.delete_fluid_player(player_);
  player_ = nullptr;
  phase_ = Phase::Idle;
  continued_ = false;
  api_.fluid_synth_all_sounds_off(synth_, -1);
}

// The song before ends without a call of the end handler. After a false result it is gone as well
// and the synthesizer is idle.
bool MidiSynth::Start(std::string_view smf, unsigned generation, bool repeat, double volume) {
  // A song with other programs than the ones before loads their presets
  // (once), while the song before still plays: the audio thread, which also
  // mixes the sounds, does not wait for the file. The presets the channels
  // use stay as they are. When the font cannot be read again, the presets
  // loaded stand in.
  const int fonts = fonts_->Loaded();
  fonts_->Cover(PresetsOfSong(smf));
  if (fonts_->Loaded() != fonts) ::malloc_trim(0);
  std::lock_guard lock(mutex_);
  DropPlayer();
  // Each song starts from the synthesizer's initial state.
  api_.fluid_synth_system_reset(synth_);
  player_ = api_.new_fluid_player(synth_);
  if (!player_) return false;
  if (api_.fluid_player_add_mem(player_, smf.data(), smf.size()) != FLUID_OK ||
      api_.fluid_player_play(player_) != FLUID_OK) {
    DropPlayer();
    return false;
  }
  generation_ = generation;
  repeat_ = repeat;
  volume_ = std::clamp(volume, 0.0, 1.0);
  passFrames_ = 0;
  phase_ = Phase::Playing;
  return true;
}

void MidiSynth::Halt() {
  std::lock_guard lock(mutex_);
  DropPlayer();
}

void MidiSynth::SetRepeat(bool repeat) {
  std::lock_guard lock(mutex_);
  repeat_ = repeat;
}

void MidiSynth::SetVolume(double volume) {
  std::lock_guard lock(mutex_);
  volume_ = std::clamp(volume, 0.0, 1.0);
}

// Advance sets continued_ when a repeat begins, and it is cleared here, so each restart can be
// taken over once. After play 7 repeats, Adopt(7) succeeds, and a second Adopt(7) fails until the
// next repeat.
bool MidiSynth::Adopt(unsigned generation) {
  std::lock_guard lock(mutex_);
  if (!continued_ || generation != generation_ || phase_ != Phase::Playing) return false;
  continued_ = false;
  return true;
}

void MidiSynth::Render(void* self, Uint8* stream, int len) {
  auto* synth = static_cast<MidiSynth*>(self);
  std::lock_guard lock(synth->mutex_);
  // Stereo takes 4 bytes a frame, so 4096 bytes are 1024 frames. The lower limit of 1 avoids
  // dividing by zero while detached.
  const int frameBytes = int(sizeof(int16_t)) * std::max(synth->channels_, 1);
  synth->RenderLocked(reinterpret_cast<int16_t*>(stream), len / frameBytes);
}

void MidiSynth::RenderLocked(int16_t* out, int frames) {
  if (phase_ == Phase::Idle || channels_ <= 0) {
    std::fill(out, out + size_t(frames) * std::max(channels_, 1), int16_t(0));
    return;
  }
  float left[kBlock], right[kBlock];
  // Volume is applied to the output only. The peak given to Advance is measured before it, so a
  // low volume does not shorten the release.
  const float scale = float(volume_) * 32767.0f;
  for (int done = 0; done < frames;) {
    // A request for 1000 frames becomes 15 blocks of 64 and one of 40. The end of the song is
    // looked for after each block, not once per request.
    const int n = std::min(kBlock, frames - done);
    api_.fluid_synth_write_float(synth_, n, left, 0, 1, right, 0, 1);
    float peak = 0;
    for (int i = 0; i < n; ++i) {
      peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
      const auto sample = [scale](float v) {
        // Clamping comes first because loud passages can exceed full scale: 1.5 at full volume
        // would be about 49150, which does not fit 16 bits, and becomes 32767.
        return int16_t(std::lrint(std::clamp(v * scale, -32768.0f, 32767.0f)));
      };
      int16_t* frame = out + size_t(done + i) * channels_;
      if (channels_ == 1) {
        frame[0] = sample((left[i] + right[i]) * 0.5f);
        continue;
      }
      frame[0] = sample(left[i]);
      frame[1] = sample(right[i]);
      // Channels beyond the first two stay silent.
      std::fill(frame + 2, frame + channels_, int16_t(0));
    }
    done += n;
    Advance(n, peak);
    // Advance may have ended the play in the middle of the request; the rest of the buffer still
    // has to be filled.
    if (phase_ == Phase::Idle) {
      std::fill(out + size_t(done) * channels_, out + size_t(frames) * channels_, int16_t(0));
      return;
    }
  }
}

// A total of 0 ticks does not count as reaching the end.
bool MidiSynth::AtLastEvent() const {
  if (api_.fluid_player_get_status(player_) == FLUID_PLAYER_DONE) return true;
  const int total = api_.fluid_player_get_total_ticks(player_);
  return total > 0 && api_.fluid_player_get_current_tick(player_) >= total;
}

// Runs under mutex_ after each rendered block, with its frame count and its peak before volume.
void MidiSynth::Advance(int frames, float peak) {
  if (phase_ == Phase::Playing) {
    passFrames_ += frames;
    // The first block of a pass is where the player reads the file.
    if (passFrames_ <= kBlock || !AtLastEvent()) return;
    // A player that is already done, or that refuses the seek, goes on to the release below even
    // with repeat on.
    if (repeat_ && api_.fluid_player_get_status(player_) == FLUID_PLAYER_PLAYING &&
        api_.fluid_player_seek(player_, 0) == FLUID_OK) {
      // Starting again from 0 exempts the first block of the new pass from the end test too.
      // continued_ is set before the report, so Adopt finds it once the handler has been told.
      passFrames_ = 0;
      continued_ = true;
      if (onEnd_) onEnd_(generation_, true);
      return;
    }
    // Only the player stops; the synthesizer is still rendered, so the sounding notes can fade.
    api_.fluid_player_stop(player_);
    phase_ = Phase::Releasing;
    releaseFrames_ = 0;
    return;
  }
  if (phase_ != Phase::Releasing) return;
  releaseFrames_ += frames;
  const bool died = api_.fluid_synth_get_active_voice_count(synth_) == 0 || peak < kInaudible;
  // The limit is counted in frames: at 44100 Hz, 44100 * 1500 / 1000 = 66150. It ends the play
  // even if a voice never falls silent.
  if (!died && releaseFrames_ < long(frequency_) * kMaxReleaseMs / 1000) return;
  const unsigned generation = generation_;
  DropPlayer();
  if (onEnd_) onEnd_(generation, false);
}

}  // namespace tavlo::platform
