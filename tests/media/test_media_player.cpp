// The players against the disk audio driver: what they play is in the raw
// output file, which each test reads after its players are gone (the device
// closes with the last player and is truncated when it opens again).
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "platform/media/AudioSession.h"
#include "platform/Cp932.h"
#include "platform/EventPump.h"
#include "platform/media/MediaPlayer.h"
#include "tests/media/AudioFixtures.h"

using namespace tavlo::platform;
using tavlo::platform::Sj;
using NV = TMPNotifyValues;
using tavlo::test::MarkedSong;
using tavlo::test::ReadBytes;
using tavlo::test::TempDir;
using tavlo::test::WaveOfFormat;
using tavlo::test::WriteBytes;

namespace {

std::string TestFile(const std::string& name) { return std::string(TAVLO_TESTDATA) + "/" + name; }
const std::string kScale = TestFile("midi/test-c-major-scale.mid");
const std::string kPluck16 = TestFile("wav/pluck-pcm16.wav");
const std::string kPluck8 = TestFile("wav/pluck-pcm8.wav");

// Seconds of sound in a PCM wave file, from its "fmt " and "data" chunks.
double WaveSeconds(const std::string& bytes) {
  // Reads a little-endian number. Going through uint8_t first keeps bytes above 0x7F from being
  // sign-extended into the higher bits.
  auto u32 = [&](size_t p) {
    return uint32_t(uint8_t(bytes[p])) | uint32_t(uint8_t(bytes[p + 1])) << 8 |
           uint32_t(uint8_t(bytes[p + 2])) << 16 | uint32_t(uint8_t(bytes[p + 3])) << 24;
  };
  uint32_t byteRate = 0, dataSize = 0;
  // The chunks begin after the 12 bytes of "RIFF", size and "WAVE". A step covers the 8-byte chunk
  // header, the body and a pad byte for odd sizes: a 16-byte "fmt " at 12 leads to 36, and a
  // 5-byte chunk takes 14 bytes.
  for (size_t p = 12; p + 8 <= bytes.size(); p += 8 + u32(p + 4) + (u32(p + 4) & 1)) {
    // The byte rate lies 8 bytes into the body of "fmt ", which itself starts 8 bytes after p.
    if (bytes.compare(p, 4, "fmt ") == 0) byteRate = u32(p + 16);
    if (bytes.compare(p, 4, "data") == 0) dataSize = u32(p + 4);
  }
  // 88200 data bytes at 176400 bytes a second make 0.5 seconds. A file without a "fmt " chunk
  // gives 0 instead of a division by zero.
  return byteRate ? double(dataSize) / byteRate : 0;
}

// The notifications of one player, in order.
struct Recorder {
  // Attach stores this in the player's handler, so a recorder has to stay in place while events
  // are handled for its player. Attaching also replaces the handler the player had before.
  std::vector<NV> values;
  void Attach(TMediaPlayer& player) {
    player.OnNotify = [this](NV value) { values.push_back(value); };
  }
  size_t Count(NV value) const { return size_t(std::count(values.begin(), values.end(), value)); }
};

// Handles events until `done`; the limit only keeps a broken build from
// hanging the suite.
bool PumpUntil(const std::function<bool()>& done) {
  // The limit is sixty seconds from now. Callers check the result, so a notification that fails to
  // come shows up as a failed expectation.
  return WaitUntil(int64_t(GetTickCount() + 60000u), done);
}

// What the device wrote, as interleaved 16-bit samples. Until NoteFormat has filled in frequency
// and channels, Frames returns 0 and the loudness figures built on it are 0 as well.
struct Output {
  int frequency = 0;
  int channels = 0;
  std::vector<int16_t> samples;

  // Samples from -64 to 64 count as silence, out of a 16-bit range that reaches 32767.
  static constexpr int kLoud = 64;
  // A frame holds one sample for each channel, so 8 stereo samples are 4 frames.
  size_t Frames() const { return channels ? samples.size() / channels : 0; }
  // One loud channel is enough. In stereo, frame 3 consists of samples 6 and 7.
  bool LoudFrame(size_t frame) const {
    for (int c = 0; c < channels; ++c)
      if (std::abs(samples[frame * channels + c]) > kLoud) return true;
    return false;
  }
  size_t LoudFrames() const {
    size_t n = 0;
    for (size_t f = 0; f < Frames(); ++f) n += LoudFrame(f);
    return n;
  }
  int Peak() const {
    int peak = 0;
    // Widening to int first keeps the magnitude of -32768, which does not fit in 16 bits.
    for (const int16_t s : samples) peak = std::max(peak, std::abs(int(s)));
    return peak;
  }
  // The root of the whole output's energy: unlike the peak it does not
  // depend on where in an audio block the play began.
  double Energy() const {
    // The sum is a double because a single square can reach 2^30, so two of them would already
    // overflow an int. Thanks to the root, halving the samples halves the result, and
    // VolumeScalesTheSamples can compare the ratio directly with the volume.
    double sum = 0;
    for (const int16_t s : samples) sum += double(s) * s;
    return std::sqrt(sum);
  }
  std::vector<double> Onsets() const { return tavlo::test::NoteOnsets(samples, channels, frequency); }
  // Seconds from the first to the last loud frame.
  double LoudSeconds() const {
    // first starts at Frames(), which is past the end and so means that no loud frame was found.
    size_t first = Frames(), last = 0;
    for (size_t f = 0; f < Frames(); ++f)
      if (LoudFrame(f)) {
        first = std::min(first, f);
        last = f;
      }
    // Both ends count, so loud frames 100 to 149 make 50 frames. Quiet stretches in between are
    // included, unlike in LoudFrames.
    return first < Frames() ? double(last - first + 1) / frequency : 0;
  }
};

// Waits for `count` notifications, then plays the player's file once more
// and stops it: its nvAborted, removed again, proves that nothing else came.
void MarkEnd(TMediaPlayer& player, Recorder& rec, size_t count) {
  EXPECT_TRUE(PumpUntil([&] { return rec.values.size() >= count; }));
  // The test may have closed the player, so it is opened again before the extra play.
  ASSERT_TRUE(player.Open()) << player.ErrorText();
  // Asks for a notification explicitly, so that the closing nvAborted comes whatever flag the test
  // left behind.
  player.SetNotify(true);
  ASSERT_TRUE(player.Play());
  player.Stop();
  EXPECT_TRUE(PumpUntil([&] { return rec.values.size() > count; }));
  // With count 1, a correct run goes from {nvSuccessful} to {nvSuccessful, nvAborted} and back. A
  // stray notification either ends up last and fails here, or stays in the list and fails the
  // caller's comparison.
  ASSERT_EQ(rec.values.back(), NV::nvAborted);
  rec.values.pop_back();
}

// Records what players send to the disk audio driver. A test opens a player, calls NoteFormat
// while the device is open, plays, destroys its players and then calls ReadOutput. The result is a
// reference to the one output_ member, so the next ReadOutput or PlayToEnd overwrites it; a test
// that compares two runs must copy what it needs from the first.
class MediaPlayerTest : public ::testing::Test {
 protected:
  // After a successful Open: the device's format, for reading the output.
  void NoteFormat() {
    Uint16 format = 0;
    // Mix_QuerySpec returns 0 while no device is open, hence the need for a successful Open before
    // this call.
    ASSERT_NE(Mix_QuerySpec(&output_.frequency, &format, &output_.channels), 0);
    // ReadOutput copies the raw bytes straight into int16_t, which is right only for 16-bit
    // samples in the machine's own byte order.
    ASSERT_EQ(format, AUDIO_S16SYS);
  }
  // Call when every player of the test is gone.
  const Output& ReadOutput() {
    const char* path = std::getenv("SDL_DISKAUDIOFILE");
    EXPECT_NE(path, nullptr);
    const std::string raw = path ? ReadBytes(path) : std::string();
    // Dividing by two drops an odd last byte, and the copy below uses the rounded size.
    output_.samples.resize(raw.size() / 2);
    std::memcpy(output_.samples.data(), raw.data(), output_.samples.size() * 2);
    return output_;
  }
  // Plays one file to its end on a fresh player; the output afterwards.
  const Output& PlayToEnd(const std::string& path, TMPDeviceTypes type = TMPDeviceTypes::dtAutoSelect,
                          int volume = 100) {
    {
      // The inner block destroys the player, which closes the device, before ReadOutput looks at
      // the file.
      TMediaPlayer player;
      Recorder rec;
      rec.Attach(player);
      player.SetVolume(volume);
      player.SetDeviceType(type);
      player.SetFileName(path);
      EXPECT_TRUE(player.Open()) << player.ErrorText();
      NoteFormat();
      EXPECT_TRUE(player.Play());
      EXPECT_TRUE(PumpUntil([&] { return !rec.values.empty(); }));
      EXPECT_EQ(rec.values, std::vector<NV>{NV::nvSuccessful});
    }
    return ReadOutput();
  }

  Output output_;
};

}  // namespace

TEST_F(MediaPlayerTest, MidiThroughTheSoundFontIsAudible) {
  const Output& out = PlayToEnd(kScale);
  // Found without any set-up: the distribution's General MIDI font.
  const std::string bundled = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  // The font can be predicted only if the environment does not name one and the distribution's
  // file is installed; otherwise this check is skipped.
  if (!std::getenv("SDL_SOUNDFONTS") && std::filesystem::exists(bundled)) {
    EXPECT_EQ(AudioSession::ChosenSoundFont(), bundled);
  }
  // Eight quarter notes at 120 beats per minute.
  EXPECT_GT(out.LoudSeconds(), 3.5);
  // LoudSeconds would also accept two short sounds far apart. This counts the loud frames
  // themselves: at 44100 Hz more than 132300 are required.
  EXPECT_GT(out.LoudFrames(), size_t(out.frequency) * 3);
}

TEST_F(MediaPlayerTest, WaveFilesOfBothSampleSizesAreAudible) {
  for (const std::string& path : {kPluck16, kPluck8}) {
    const double seconds = WaveSeconds(ReadBytes(path));
    // WaveSeconds returns 0 for a file it cannot make sense of, and the bounds below would then
    // mean nothing.
    ASSERT_GT(seconds, 0.1) << path;
    const Output& out = PlayToEnd(path);
    // The margins allow for quiet frames at either end, which do not count as loud. A file played
    // at half its speed would still last twice as long and exceed the upper bound.
    EXPECT_GT(out.LoudSeconds(), seconds * 0.5) << path;
    EXPECT_LT(out.LoudSeconds(), seconds * 1.5) << path;
  }
}

TEST_F(MediaPlayerTest, ReplayOnEachSuccessPlaysThreeTimes) {
  // Keeps the number and not the reference, because the second ReadOutput overwrites the shared
  // output.
  const size_t once = PlayToEnd(kPluck16).LoudFrames();
  ASSERT_GT(once, 0u);
  {
    TMediaPlayer player;
    int successes = 0;
    std::vector<NV> values;
    player.OnNotify = [&](NV value) {
      values.push_back(value);
      // Play is called from inside the handler. The count rises first, so successes 1 and 2 start
      // another play and success 3 does not.
      if (value == NV::nvSuccessful && ++successes < 3) player.Play();
    };
    player.SetFileName(kPluck16);
    ASSERT_TRUE(player.Open()) << player.ErrorText();
    NoteFormat();
    ASSERT_TRUE(player.Play());
    EXPECT_TRUE(PumpUntil([&] { return successes == 3; }));
    // Handles whatever is still queued, so that a surplus notification would spoil the exact
    // comparison.
    ProcessMessages();
    EXPECT_EQ(values, std::vector<NV>(3, NV::nvSuccessful));
  }
  const size_t thrice = ReadOutput().LoudFrames();
  // Multiplying before dividing keeps the integers exact: if one play has 1000 loud frames, three
  // must give between 2500 and 3500, which rules out two plays and four.
  EXPECT_GT(thrice, once * 25 / 10);
  EXPECT_LT(thrice, once * 35 / 10);
}

TEST_F(MediaPlayerTest, NewPlayOrOpenSupersedesAndStopOrCloseAborts) {
  // The actions run while a play is under way. Playing again leads to two notifications because
  // the new play also ends; opening again starts nothing, so it leaves just nvSuperseded.
  struct Case {
    const char* what;
    void (*act)(TMediaPlayer&);
    std::vector<NV> expected;
  } const cases[] = {
      {"play again", [](TMediaPlayer& p) { p.Play(); }, {NV::nvSuperseded, NV::nvSuccessful}},
      {"open again", [](TMediaPlayer& p) { p.Open(); }, {NV::nvSuperseded}},
      {"stop", [](TMediaPlayer& p) { p.Stop(); }, {NV::nvAborted}},
      {"close", [](TMediaPlayer& p) { p.Close(); }, {NV::nvAborted}},
  };
  for (const auto& c : cases) {
    for (const std::string& path : {kScale, kPluck16}) {
      TMediaPlayer player;
      Recorder rec;
      rec.Attach(player);
      player.SetFileName(path);
      ASSERT_TRUE(player.Open()) << player.ErrorText();
      ASSERT_TRUE(player.Play());
      c.act(player);
      EXPECT_TRUE(PumpUntil([&] { return rec.values.size() >= c.expected.size(); }));
      MarkEnd(player, rec, c.expected.size());
      EXPECT_EQ(rec.values, c.expected) << c.what << " " << path;
    }
  }
}

TEST_F(MediaPlayerTest, NotifyFlagAppliesToTheNextPlayOnly) {
  TMediaPlayer player;
  Recorder rec;
  rec.Attach(player);
  player.SetFileName(kPluck8);
  ASSERT_TRUE(player.Open()) << player.ErrorText();
  player.SetNotify(false);
  ASSERT_TRUE(player.Play());
  // The stopped play was started with notification off, so its nvAborted must not show up; the
  // nvSuccessful of the next play has to be the first entry.
  player.Stop();
  ASSERT_TRUE(player.Play());  // notifies again without a setting
  MarkEnd(player, rec, 1);
  EXPECT_EQ(rec.values, std::vector<NV>{NV::nvSuccessful});

  rec.values.clear();
  player.SetNotify(false);
  // The wait must not carry over into MarkEnd's own play, whose Stop would otherwise come after
  // its end and find nothing to abort.
  player.SetWait(true);
  ASSERT_TRUE(player.Play());  // to its natural end, silently
  // A count of 0 makes MarkEnd go straight to its extra play. A notification wrongly sent by the
  // waited play would be left in the list after MarkEnd removes its own.
  MarkEnd(player, rec, 0);
  EXPECT_TRUE(rec.values.empty());
}

TEST_F(MediaPlayerTest, PlayWithoutAnOpenFileFailsAndNotifiesFailure) {
  TMediaPlayer player;
  Recorder rec;
  rec.Attach(player);
  player.SetFileName(kPluck16);
  EXPECT_FALSE(player.Play());
  EXPECT_NE(player.ErrorText().find(kPluck16 + "\n"), std::string::npos);
  ASSERT_TRUE(player.Open()) << player.ErrorText();
  // A successful Open clears the text left by the failed Play.
  EXPECT_TRUE(player.ErrorText().empty());
  // After Close the player must behave as if nothing had been opened, so the second Play fails and
  // notifies just like the first.
  player.Close();
  EXPECT_FALSE(player.Play());
  EXPECT_TRUE(PumpUntil([&] { return rec.values.size() == 2; }));
  EXPECT_EQ(rec.values, (std::vector<NV>{NV::nvFailure, NV::nvFailure}));
}

TEST_F(MediaPlayerTest, FilesThatCannotPlayFailOpenWithTheirNameAndReason) {
  TempDir dir;
  // The structure of this wave file is sound, but its format tag is not that of PCM, so the
  // refusal has to come from the format.
  WriteBytes(dir / "mpeg.wav", WaveOfFormat(0x0055));
  // Nothing but its end: there is no pass to play.
  WriteBytes(dir / "silent.mid", std::string("MThd\0\0\0\x06\0\0\0\x01\0\x60MTrk\0\0\0\x04\0\xFF\x2F\0", 26));
  struct Case {
    std::string path;
    TMPDeviceTypes type;
    std::string reason;
  } const cases[] = {
      {TestFile("midi/test-empty-file.mid"), TMPDeviceTypes::dtAutoSelect, Sj("ファイルが空です")},
      {TestFile("midi/test-not-a-midi-file.mid"), TMPDeviceTypes::dtAutoSelect, Sj("MIDI ファイルではありません")},
      {TestFile("midi/test-corrupt-file-missing-byte.mid"), TMPDeviceTypes::dtAutoSelect,
       Sj("途中で切れています")},
      {TestFile("midi/no-such-file.mid"), TMPDeviceTypes::dtAutoSelect, Sj("ファイルが見つかりません")},
      {TestFile("midi"), TMPDeviceTypes::dtAutoSelect, Sj("ファイルが見つかりません")},  // a folder
      {kPluck16, TMPDeviceTypes::dtSequencer, Sj("MIDI ファイルではありません")},
      {kScale, TMPDeviceTypes::dtWaveAudio, Sj("ウェーブオーディオでは再生できません")},
      {TestFile("midi/test-not-a-midi-file.mid"), TMPDeviceTypes::dtWaveAudio,
       Sj("サウンドファイルとして読み込めません")},
      // Sound in its structure, but the synthesizer refuses it.
      {TestFile("midi/test-running-status-metaevent.mid"), TMPDeviceTypes::dtAutoSelect,
       Sj("MIDI シンセサイザーがこのファイルを演奏できません")},
      {dir / "mpeg.wav", TMPDeviceTypes::dtAutoSelect, Sj("サウンドファイルとして読み込めません")},
      {dir / "silent.mid", TMPDeviceTypes::dtAutoSelect, Sj("演奏できません")},
  };
  for (const auto& c : cases) {
    TMediaPlayer player;
    Recorder rec;
    rec.Attach(player);
    player.SetDeviceType(c.type);
    player.SetFileName(c.path);
    EXPECT_FALSE(player.Open()) << c.path;
    // rfind with position 0 matches at the start of the text alone, so the file name and a line
    // break must come first; the reason may stand anywhere in the text.
    EXPECT_EQ(player.ErrorText().rfind(c.path + "\n", 0), 0u) << player.ErrorText();
    EXPECT_NE(player.ErrorText().find(c.reason), std::string::npos) << player.ErrorText();
    EXPECT_FALSE(player.Play()) << c.path;
    EXPECT_TRUE(PumpUntil([&] { return !rec.values.empty(); }));
    EXPECT_EQ(rec.values, std::vector<NV>{NV::nvFailure}) << c.path;
  }
}

TEST_F(MediaPlayerTest, WaitedPlayReturnsAfterTheWholeFileWhilePumpingEvents) {
  struct Case {
    std::string path;
    double seconds;
  } const cases[] = {{kScale, 3.5}, {kPluck16, WaveSeconds(ReadBytes(kPluck16)) * 0.5}};
  for (const auto& c : cases) {
    bool pumped = false;
    {
      TMediaPlayer player;
      Recorder rec;
      rec.Attach(player);
      player.SetFileName(c.path);
      ASSERT_TRUE(player.Open()) << player.ErrorText();
      NoteFormat();
      // Nothing before the check of pumped handles events except Play itself, so a set flag proves
      // that a waiting Play keeps the event loop running.
      PostToMainThread([&] { pumped = true; });
      player.SetWait(true);
      ASSERT_TRUE(player.Play());
      EXPECT_TRUE(pumped);
      // Delivers a notification that may still be queued when the waited Play returns.
      ProcessMessages();
      EXPECT_EQ(rec.values, std::vector<NV>{NV::nvSuccessful});
      // The player is destroyed right away: a play still running would be cut.
    }
    EXPECT_GT(ReadOutput().LoudSeconds(), c.seconds) << c.path;
  }
}

TEST_F(MediaPlayerTest, MusicAndSoundPlayTogetherWithEitherDevice) {
  // The second case swaps the roles, so the result cannot depend on whether the MIDI or the wave
  // file is opened and started first.
  struct Case {
    std::string music, sound;
  } const cases[] = {{kScale, kPluck16}, {kPluck16, kScale}};
  for (const auto& c : cases) {
    {
      TMediaPlayer music, sound;
      Recorder musicRec, soundRec;
      musicRec.Attach(music);
      soundRec.Attach(sound);
      music.SetFileName(c.music);
      sound.SetFileName(c.sound);
      ASSERT_TRUE(music.Open()) << music.ErrorText();
      ASSERT_TRUE(sound.Open()) << sound.ErrorText();
      // Both players share one device, so a single query describes the mixed output.
      NoteFormat();
      ASSERT_TRUE(music.Play());
      ASSERT_TRUE(sound.Play());
      EXPECT_TRUE(PumpUntil([&] { return !musicRec.values.empty() && !soundRec.values.empty(); }));
      EXPECT_EQ(musicRec.values, std::vector<NV>{NV::nvSuccessful});
      EXPECT_EQ(soundRec.values, std::vector<NV>{NV::nvSuccessful});
    }
    // The MIDI scale was not cut short by the wave.
    EXPECT_GT(ReadOutput().LoudSeconds(), 3.5);
  }
}

TEST_F(MediaPlayerTest, MidiStartedOnAnotherPlayerSupersedesTheFirst) {
  TMediaPlayer first, second;
  Recorder firstRec, secondRec;
  firstRec.Attach(first);
  secondRec.Attach(second);
  first.SetFileName(kScale);
  second.SetFileName(kScale);
  ASSERT_TRUE(first.Open());
  ASSERT_TRUE(second.Open());
  ASSERT_TRUE(first.Play());
  ASSERT_TRUE(second.Play());
  EXPECT_TRUE(PumpUntil([&] { return !firstRec.values.empty(); }));
  EXPECT_EQ(firstRec.values, std::vector<NV>{NV::nvSuperseded});
  // The first stays open and takes the music back.
  ASSERT_TRUE(first.Play());
  EXPECT_TRUE(PumpUntil([&] { return !secondRec.values.empty(); }));
  EXPECT_EQ(secondRec.values, std::vector<NV>{NV::nvSuperseded});
  first.Stop();
  // Two notifications are due for the first player: nvSuperseded from losing the music and
  // nvAborted from its own Stop. MarkEnd waits for both before it adds its marker.
  MarkEnd(first, firstRec, 2);
  EXPECT_EQ(firstRec.values, (std::vector<NV>{NV::nvSuperseded, NV::nvAborted}));
}

TEST_F(MediaPlayerTest, AutomaticChoiceFollowsContentForOtherNames) {
  TempDir dir;
  const std::string smf = ReadBytes(kScale);
  const uint32_t n = uint32_t(smf.size());
  // The RIFF size is left at zero, so the file opens only if the player does not insist on it. The
  // length of "data" is written correctly, and the MIDI data starts at byte 20.
  std::string rmid = "RIFF" + std::string(4, '\0') + "RMID" + "data";
  for (int i = 0; i < 4; ++i) rmid += char(n >> (8 * i));
  rmid += smf;
  // The .dat name says nothing about the content, and "sound" has no extension at all, so the
  // automatic choice has to look into the files.
  WriteBytes(dir / "music.dat", smf);
  WriteBytes(dir / "SCALE.RMI", rmid);
  WriteBytes(dir / "sound", ReadBytes(kPluck8));
  struct Case {
    std::string path;
    TMPDeviceTypes type;
  } const cases[] = {
      {dir / "music.dat", TMPDeviceTypes::dtAutoSelect},
      {dir / "scale.rmi", TMPDeviceTypes::dtAutoSelect},  // any letter case
      {dir / "music.dat", TMPDeviceTypes::dtSequencer},
      {dir / "sound", TMPDeviceTypes::dtAutoSelect},
      {dir / "sound", TMPDeviceTypes::dtWaveAudio},
  };
  for (const auto& c : cases) {
    TMediaPlayer player;
    Recorder rec;
    rec.Attach(player);
    player.SetDeviceType(c.type);
    player.SetFileName(c.path);
    ASSERT_TRUE(player.Open()) << player.ErrorText();
    ASSERT_TRUE(player.Play());
    EXPECT_TRUE(PumpUntil([&] { return !rec.values.empty(); }));
    EXPECT_EQ(rec.values, std::vector<NV>{NV::nvSuccessful}) << c.path;
  }
}

TEST_F(MediaPlayerTest, HandlerMayDestroyThePlayerAndAGonePlayerStaysSilent) {
  auto player = std::make_unique<TMediaPlayer>();
  std::vector<NV> values;
  player->OnNotify = [&](NV value) {
    values.push_back(value);
    // Destroying the player may also destroy the handler that is running, so the value is recorded
    // first and nothing captured is used after this line.
    player.reset();
  };
  player->SetFileName(kPluck8);
  ASSERT_TRUE(player->Open());
  ASSERT_TRUE(player->Play());
  EXPECT_TRUE(PumpUntil([&] { return player == nullptr; }));
  EXPECT_EQ(values, std::vector<NV>{NV::nvSuccessful});

  // Stopped and destroyed before its notification is handled.
  auto other = std::make_unique<TMediaPlayer>();
  other->OnNotify = [&](NV value) { values.push_back(value); };
  other->SetFileName(kPluck8);
  ASSERT_TRUE(other->Open());
  ASSERT_TRUE(other->Play());
  other->Stop();
  other.reset();
  // Handling the queue now would deliver the nvAborted of the destroyed player if it were still
  // pending; the list must keep its single entry from the first player.
  ProcessMessages();
  EXPECT_EQ(values, std::vector<NV>{NV::nvSuccessful});
}

TEST_F(MediaPlayerTest, RepeatedMidiStartsItsNextPassAtTheLastEvent) {
  TempDir dir;
  const double seconds = 1.0;
  WriteBytes(dir / "marked.mid", MarkedSong(seconds));
  {
    TMediaPlayer player;
    int passes = 0;
    std::vector<NV> values;
    player.OnNotify = [&](NV value) {
      values.push_back(value);
      if (value != NV::nvSuccessful) return;
      // Repeat is set for the coming pass before Play is called. After pass 1 it stays on, after
      // pass 2 it goes off for the last pass, and after pass 3 no further Play follows.
      player.SetRepeat(++passes < 2);
      if (passes < 3) player.Play();
    };
    player.SetFileName(dir / "marked.mid");
    ASSERT_TRUE(player.Open()) << player.ErrorText();
    NoteFormat();
    player.SetRepeat(true);
    ASSERT_TRUE(player.Play());
    EXPECT_TRUE(PumpUntil([&] { return passes == 3; }));
    ProcessMessages();
    EXPECT_EQ(values, std::vector<NV>(3, NV::nvSuccessful));
  }
  const auto onsets = ReadOutput().Onsets();
  // MarkedSong has one loud note at its start, so the number of onsets equals the number of
  // passes.
  ASSERT_EQ(onsets.size(), 3u);
  for (size_t i = 1; i < onsets.size(); ++i) {
    // This is the delay beyond the song's length: onsets at 0.010 and 1.015 with a 1.0 second song
    // give 0.005. NoteOnsets works in 5 ms windows, which explains the small negative tolerance;
    // the upper limit fails a pass that waits for the held notes to fade.
    const double gap = onsets[i] - onsets[i - 1] - seconds;
    EXPECT_GT(gap, -0.005) << "pass " << i + 1;
    EXPECT_LT(gap, 0.100) << "pass " << i + 1;
  }
}

TEST_F(MediaPlayerTest, RepeatWithoutAPlayFromTheHandlerEndsThePlay) {
  TempDir dir;
  WriteBytes(dir / "marked.mid", MarkedSong(0.5));
  TMediaPlayer player;
  Recorder rec;
  rec.Attach(player);
  player.SetFileName(dir / "marked.mid");
  ASSERT_TRUE(player.Open()) << player.ErrorText();
  player.SetRepeat(true);
  // The recorder's handler does not call Play, unlike the one in the previous test, so a single
  // nvSuccessful is due even though repeat is on.
  ASSERT_TRUE(player.Play());
  // Nothing further comes: the pass that went on by itself was stopped.
  MarkEnd(player, rec, 1);
  EXPECT_EQ(rec.values, std::vector<NV>{NV::nvSuccessful});
}

TEST_F(MediaPlayerTest, VolumeScalesTheSamples) {
  struct Case {
    std::string path;
    int volume;
  } const cases[] = {{kScale, 50}, {kScale, 0}, {kPluck16, 50}, {kPluck16, 0}};
  for (const auto& c : cases) {
    // Taken by value, because the next PlayToEnd overwrites the output that the returned reference
    // points to.
    const Output full = PlayToEnd(c.path);
    // A clearly audible reference keeps the divisor below well away from zero.
    ASSERT_GT(full.Peak(), 1000) << c.path;
    const double scaled = PlayToEnd(c.path, TMPDeviceTypes::dtAutoSelect, c.volume).Energy();
    // At volume 50 the ratio must lie between 0.45 and 0.55, and at volume 0 it may be at most
    // 0.05.
    EXPECT_NEAR(scaled / full.Energy(), c.volume / 100.0, 0.05) << c.path << " at " << c.volume;
  }
}

TEST_F(MediaPlayerTest, VolumeAppliesAtOnceDuringAPlay) {
  for (const std::string& path : {kScale, kPluck16}) {
    // The loud frames of a play at full volume are the yardstick for the silenced play below.
    const size_t full = PlayToEnd(path).LoudFrames();
    {
      TMediaPlayer player;
      Recorder rec;
      rec.Attach(player);
      player.SetFileName(path);
      ASSERT_TRUE(player.Open()) << player.ErrorText();
      NoteFormat();
      ASSERT_TRUE(player.Play());
      // The volume changes after Play, without a new Open or Play; the silent play still has to
      // run to its end and notify.
      player.SetVolume(0);
      EXPECT_EQ(player.Volume(), 0);
      EXPECT_TRUE(PumpUntil([&] { return !rec.values.empty(); }));
    }
    // At most the buffers mixed before the change are heard.
    EXPECT_LT(ReadOutput().LoudFrames(), full / 4) << path;
  }
}
