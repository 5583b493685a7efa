// The players on a machine whose sound font is missing (SDL_SOUNDFONTS names
// a file that does not exist): MIDI fails to open with a text that names the
// package to install, every time; wave audio plays as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/media/AudioSession.h"
#include "platform/EventPump.h"
#include "platform/media/MediaPlayer.h"

using namespace tavlo::platform;
using NV = TMPNotifyValues;

namespace {

std::string TestFile(const std::string& name) { return std::string(TAVLO_TESTDATA) + "/" + name; }

bool PumpUntil(const std::function<bool()>& done) {
  return WaitUntil(int64_t(GetTickCount() + 60000u), done);
}

TEST(NoSoundFont, MidiFailsToOpenNamingThePackageAndWavesStillPlay) {
  EXPECT_EQ(AudioSession::ChosenSoundFont(), "");
  TMediaPlayer music, sound;
  const std::string scale = TestFile("midi/test-c-major-scale.mid");
  music.SetFileName(scale);
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_FALSE(music.Open());
    EXPECT_EQ(music.ErrorText().rfind(scale + "\n", 0), 0u) << music.ErrorText();
    EXPECT_NE(music.ErrorText().find("timgm6mb-soundfont"), std::string::npos) << music.ErrorText();
  }
  std::vector<NV> values;
  sound.OnNotify = [&](NV value) { values.push_back(value); };
  sound.SetFileName(TestFile("wav/pluck-pcm16.wav"));
  ASSERT_TRUE(sound.Open()) << sound.ErrorText();
  ASSERT_TRUE(sound.Play());
  EXPECT_TRUE(PumpUntil([&] { return !values.empty(); }));
  EXPECT_EQ(values, std::vector<NV>{NV::nvSuccessful});
}

}  // namespace
