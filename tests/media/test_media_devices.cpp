// The players without a real sound card: the default headless driver plays
// in real time; without any driver Open fails with a text. MIDI adds no
// threads of its own to the process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Cp932.h"
#include "platform/EventPump.h"
#include "platform/media/MediaPlayer.h"

using namespace tavlo::platform;
using NV = TMPNotifyValues;

namespace {
const std::string kPluck = std::string(TAVLO_TESTDATA) + "/wav/pluck-pcm8.wav";

std::vector<NV> PlayToEnd(TMediaPlayer& player) {
  std::vector<NV> values;
  player.OnNotify = [&](NV value) { values.push_back(value); };
  if (player.Play()) WaitUntil(int64_t(GetTickCount() + 60000u), [&] { return !values.empty(); });
  ProcessMessages();
  player.OnNotify = nullptr;
  return values;
}
}  // namespace

TEST(MediaDevices, NoAudioDeviceMeansOpenFailsWithATextAndALaterOpenRetries) {
  const std::string before = std::getenv("SDL_AUDIODRIVER") ? std::getenv("SDL_AUDIODRIVER") : "";
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  {
    TMediaPlayer player;
    player.SetFileName(kPluck);
    EXPECT_FALSE(player.Open());
    EXPECT_EQ(player.ErrorText().rfind(kPluck + "\n", 0), 0u);
    EXPECT_NE(player.ErrorText().find(tavlo::platform::Sj("オーディオデバイスを開けません")), std::string::npos);
    EXPECT_EQ(PlayToEnd(player), std::vector<NV>{NV::nvFailure});
  }
  ::setenv("SDL_AUDIODRIVER", before.empty() ? "dummy" : before.c_str(), 1);
  TMediaPlayer player;
  player.SetFileName(kPluck);
  EXPECT_TRUE(player.Open()) << player.ErrorText();
  EXPECT_EQ(PlayToEnd(player), std::vector<NV>{NV::nvSuccessful});
}

TEST(MediaDevices, DummyDriverPlaysToTheEnd) {
  TMediaPlayer player;
  player.SetFileName(kPluck);
  ASSERT_TRUE(player.Open()) << player.ErrorText();
  EXPECT_EQ(PlayToEnd(player), std::vector<NV>{NV::nvSuccessful});
}

TEST(MediaDevices, MidiStartsNoThreadsBesidesTheAudioDevice) {
  const auto threads = [] {
    size_t n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
  };
  // Measured before this process has loaded the synthesizer.
  const size_t before = threads();
  TMediaPlayer player;
  player.SetFileName(std::string(TAVLO_TESTDATA) + "/midi/test-c-major-scale.mid");
  ASSERT_TRUE(player.Open()) << player.ErrorText();
  ASSERT_TRUE(player.Play());
  EXPECT_LE(threads(), before + 1);  // the device's audio thread
  // Worker threads of libgomp, should any start, sleep between jobs.
  const char* policy = std::getenv("OMP_WAIT_POLICY");
  ASSERT_NE(policy, nullptr);
  EXPECT_STRCASEEQ(policy, "passive");
  player.Stop();
}
