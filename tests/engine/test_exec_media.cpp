// Music and sound through the whole engine, on the disk audio driver (each
// run writes its samples into the title's folder and plays faster than real
// time). The harness traces every device notification after the engine has
// handled it, with the music state it left.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/media/AudioFixtures.h"
#include "player/windows/Config.h"
#include "tests/engine/EngineHarness.h"
#include "player/script/Tvs_ctrl.h"
#include "platform/Trace.h"
#include "player/resources/ca_ctrl.h"

namespace tavlo::test {
namespace {

using Strings = std::vector<std::string>;

const char* const kScale = "midi/test-c-major-scale.mid";
const char* const kPluck = "wav/pluck-pcm16.wav";

// `delayMs` per buffer of 1024 frames (23 ms of sound): the default plays
// over twenty times faster than real time; tests that act at times of the
// sample clock play slower, so that the player's own reaction time stays
// small against it.
TRunOptions AudioOptions(const TEngineHarness& title, int delayMs = 1) {
  TRunOptions options;
  // Rendering passes of music runs much slower on a busy machine or under
  // the sanitizers: the guard only catches a hung run.
  options.SafetySeconds = 150;
  options.Env = {{"SDL_AUDIODRIVER", "disk"},
                 {"SDL_DISKAUDIOFILE", title.PathOf("audio.raw")},
                 {"SDL_DISKAUDIODELAY", std::to_string(delayMs)}};
  return options;
}

// The scripts wait with a clickable-only MouseClick and no areas; this ends
// the wait once `done` holds after a notification. Their long "/TIMEHIDE"
// only keeps a missing notification from hanging the run (and keeps the
// idle step coming).
const char* const kWait = "MouseClick 1,\"/TIMEHIDE:120\"\n";

void EndClickWaitWhen(TRunOptions& options, std::function<bool(player::TfrmMain&)> done) {
  const auto shared = std::make_shared<std::function<bool(player::TfrmMain&)>>(std::move(done));
  options.OnCreated = [shared](player::TfrmMain& engine) {
    for (auto* player : {engine.MediaPlayer1.get(), engine.MediaPlayer2.get()}) {
      player->OnNotify = [&engine, shared, inner = player->OnNotify](platform::TMPNotifyValues v) {
        inner(v);
        if (engine.WaitState == player::wsClickWait && (*shared)(engine)) engine.WaitState = player::wsReady;
      };
    }
  };
}

void TraceMusicStateAtEnd(TRunOptions& options) {
  options.OnEnded = [](player::TfrmMain& engine) {
    platform::Trace::Event({"STATE", engine.MusicPlaying ? "playing" : "stopped",
                            std::to_string(engine.MusicPlaysLeft), engine.MusicName,
                            engine.SoundPlaying ? "sound" : "quiet"});
  };
}

// The disk driver writes what it is asked for: 44100 frames a second of two
// 16-bit channels.
constexpr double kAudioBytesPerSecond = 44100.0 * 2 * 2;

// Seconds of sound the device has written so far: the sample clock of a run.
double AudioSecondsWritten(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : double(size) / kAudioBytesPerSecond;
}

// The loudest sample between two times (seconds) of a run's output.
int PeakBetween(const std::vector<int16_t>& samples, double from, double to) {
  int peak = 0;
  const size_t end = std::min(samples.size(), size_t(to * 44100) * 2);
  for (size_t i = size_t(from * 44100) * 2; i < end; ++i)
    peak = std::max(peak, std::abs(int(samples[i])));
  return peak;
}

// The Music line of a saved slot's settings page (empty when none).
std::string SavedMusicLine(const TEngineHarness& title, const std::string& slot) {
  player::TTavloFileCtrl doc;
  doc.LoadFromFile(platform::FromNativePath(title.PathOf("title.sav")));
  const int32_t count = doc.GetPageLineCount(slot, "SettingList");
  for (int32_t i = 0; i < count; ++i) {
    const std::string line = doc.GetPageLine(slot, "SettingList", i);
    if (line.starts_with("Music ")) return line;
  }
  return {};
}

std::vector<TTraceEvent> MusicNotifications(const TEngineRun& run) {
  std::vector<TTraceEvent> found;
  for (const auto& e : run.OfKind("NOTIFY"))
    if (e.size() >= 5 && e[1] == "1") found.push_back(e);
  return found;
}

TEST(ExecMedia, MusicPlaysItsCountThenStops) {
  struct TCase {
    int playCount;
    Strings left;  // MusicPlaysLeft after each natural end
  };
  for (const TCase& c : {TCase{1, {"0"}}, TCase{3, {"2", "1", "0"}}}) {
    TEngineHarness title;
    title.CopyTestData(kScale, "scale.mid");
    title.WriteScript(Head() + StartPage("Music scale.mid," + std::to_string(c.playCount) +
                                         "\n" + kWait + "Check after\n"));
    TRunOptions options = AudioOptions(title);
    EndClickWaitWhen(options, [](player::TfrmMain& engine) { return !engine.MusicPlaying; });
    TraceMusicStateAtEnd(options);
    const TEngineRun run = title.Run(options);

    const auto notes = MusicNotifications(run);
    ASSERT_EQ(notes.size(), c.left.size()) << "PlayCount " << c.playCount;
    for (size_t i = 0; i < notes.size(); ++i) {
      EXPECT_EQ(notes[i][2], "successful");
      EXPECT_EQ(notes[i][3], i + 1 < notes.size() ? "playing" : "stopped");
      EXPECT_EQ(notes[i][4], c.left[i]);
    }
    EXPECT_EQ(run.Held("Check after"), true);
    EXPECT_FALSE(run.TimedOut);
    EXPECT_TRUE(run.Boxes().empty());
    const auto state = run.OfKind("STATE");
    ASSERT_EQ(state.size(), 1u);
    EXPECT_EQ(state[0], (TTraceEvent{"STATE", "stopped", "0", "scale.mid", "quiet"}));
  }
}

TEST(ExecMedia, SavesDuringThePassesRecordThePlaysLeft) {
  // Each save is taken at a time of the device's sample clock; the last one
  // ends the wait. The scale's pass lasts 4 s (eight quarter notes at 120
  // beats a minute).
  struct TSave {
    double at;             // seconds of sound written
    std::string expected;  // the slot's Music line; empty: none
  };
  struct TCase {
    int playCount;
    std::vector<TSave> saves;
  };
  const std::vector<TCase> cases = {
      {3, {{2.0, "Music \"scale.mid\",3,"}, {6.0, "Music \"scale.mid\",2,"},
           {10.0, "Music \"scale.mid\",1,"}}},
      {1, {{2.0, "Music \"scale.mid\",1,"}, {5.5, ""}}},
  };
  for (const TCase& c : cases) {
    TEngineHarness title;
    title.CopyTestData(kScale, "scale.mid");
    title.WriteScript(Head() + StartPage("Music scale.mid," + std::to_string(c.playCount) + "\n" +
                                         kWait + "Check after\n"));
    TRunOptions options = AudioOptions(title, 5);
    // The saves look at the sample clock: a click wait asks for no step.
    options.IdlePollMs = 5;
    options.OnIdle = [audio = title.PathOf("audio.raw"), saves = c.saves,
                      saved = size_t(0)](player::TfrmMain& engine) mutable {
      if (engine.WaitState != player::wsClickWait || saved == saves.size()) return;
      const double at = AudioSecondsWritten(audio);
      if (at < saves[saved].at) return;
      const std::string slot = "save" + std::to_string(++saved);
      engine.SaveState(slot);
      platform::Trace::Event({"SAVED", slot, std::to_string(at)});
      if (saved == saves.size()) engine.WaitState = player::wsReady;
    };
    const TEngineRun run = title.Run(options);

    const auto saved = run.OfKind("SAVED");
    ASSERT_EQ(saved.size(), c.saves.size()) << "PlayCount " << c.playCount;
    for (size_t i = 0; i < saved.size(); ++i) {
      // Taken close to the time it was meant for, well inside its pass.
      EXPECT_LT(std::stod(saved[i][2]), c.saves[i].at + 1.5) << saved[i][1];
      EXPECT_EQ(SavedMusicLine(title, saved[i][1]), c.saves[i].expected)
          << "PlayCount " << c.playCount << " at " << c.saves[i].at << " s";
    }
    EXPECT_EQ(run.Held("Check after"), true);
    EXPECT_FALSE(run.TimedOut);
  }
}

TEST(ExecMedia, LoopedMusicStartsItsNextPassWithoutAGap) {
  // The scale's notes follow each other every half second, across the
  // passes too: the first note of a pass starts where the last one ends.
  TEngineHarness title;
  title.CopyTestData(kScale, "scale.mid");
  title.WriteScript(Head() + StartPage(std::string("Music scale.mid,3\n") + kWait));
  TRunOptions options = AudioOptions(title);
  EndClickWaitWhen(options, [](player::TfrmMain& engine) { return !engine.MusicPlaying; });
  const TEngineRun run = title.Run(options);
  ASSERT_EQ(MusicNotifications(run).size(), 3u);

  const std::vector<double> onsets = NoteOnsets(ReadSamples(title.PathOf("audio.raw")), 2, 44100);
  std::string listed;
  for (const double at : onsets) listed += std::to_string(at) + " ";
  ASSERT_EQ(onsets.size(), 24u) << listed;
  for (size_t i = 8; i < onsets.size(); i += 8) {
    const double gap = onsets[i] - onsets[i - 1] - 0.5;
    EXPECT_GT(gap, -0.02) << "pass " << i / 8 + 1;
    EXPECT_LT(gap, 0.1) << "pass " << i / 8 + 1;
  }
}

TEST(ExecMedia, EndlessMusicRepeatsUntilMusicStop) {
  TEngineHarness title;
  title.CopyTestData(kScale, "scale.mid");
  title.WriteScript(Head() + StartPage(std::string("Music scale.mid,0\n") + kWait + "MusicStop\n"));
  TRunOptions options = AudioOptions(title);
  int ends = 0;
  EndClickWaitWhen(options, [ends](player::TfrmMain&) mutable { return ++ends >= 3; });
  TraceMusicStateAtEnd(options);
  const TEngineRun run = title.Run(options);

  const auto notes = MusicNotifications(run);
  ASSERT_GE(notes.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(notes[i][2], "successful");
    EXPECT_EQ(notes[i][3], "playing");
    EXPECT_EQ(notes[i][4], "0");
  }
  const auto state = run.OfKind("STATE");
  ASSERT_EQ(state.size(), 1u);
  EXPECT_EQ(state[0][1], "stopped");
  EXPECT_EQ(run.EndReason(), "page-end");
}

TEST(ExecMedia, ReplacedMusicKeepsItsOwnCount) {
  // The end of the stopped first play must not take a play from the second.
  // The first song is long enough that only the second line can end it.
  TEngineHarness title;
  title.WriteFile("scale.mid", MarkedSong(600));
  title.CopyTestData(kScale, "second.mid");
  title.WriteScript(Head() + StartPage(std::string("Music scale.mid,5\nMusic second.mid,2\n") + kWait));
  TRunOptions options = AudioOptions(title);
  EndClickWaitWhen(options, [](player::TfrmMain& engine) { return !engine.MusicPlaying; });
  TraceMusicStateAtEnd(options);
  const TEngineRun run = title.Run(options);

  Strings successful;
  for (const auto& e : MusicNotifications(run))
    if (e[2] == "successful") successful.push_back(e[4]);
  EXPECT_EQ(successful, (Strings{"1", "0"}));
  const auto state = run.OfKind("STATE");
  ASSERT_EQ(state.size(), 1u);
  EXPECT_EQ(state[0][3], "second.mid");
}

TEST(ExecMedia, MissingMusicWarnsAndKeepsTheState) {
  TEngineHarness title;
  title.WriteScript(Head() + StartPage("Music missing.mid,2\nCheck after\n"));
  TRunOptions options = AudioOptions(title);
  TraceMusicStateAtEnd(options);
  const TEngineRun run = title.Run(options);
  EXPECT_EQ(run.Boxes(),
            Strings{"warning missing.midが見つかりません\nこの行を無視して実行します"});
  EXPECT_EQ(run.Held("Check after"), true);
  const auto state = run.OfKind("STATE");
  ASSERT_EQ(state.size(), 1u);
  EXPECT_EQ(state[0], (TTraceEvent{"STATE", "stopped", "0", "", "quiet"}));
}

TEST(ExecMedia, MissingMusicWhileMusicIsOffSaysNothing) {
  TEngineHarness title;
  title.WriteScript(Head() + StartPage("Music missing.mid,2\nCheck after\n"));
  TRunOptions options = AudioOptions(title);
  options.OnCreated = [](player::TfrmMain& engine) { engine.AccessControl->UseMusic = false; };
  const TEngineRun run = title.Run(options);
  EXPECT_TRUE(run.Boxes().empty());
  EXPECT_EQ(run.Held("Check after"), true);
}

TEST(ExecMedia, MusicTheDeviceCannotTakeIsReportedAndTheScriptGoesOn) {
  struct TCase {
    const char* name;
    std::string bytes;
    std::string boxNames;  // a text the box holds besides the name
    const char* soundFonts = nullptr;  // SDL_SOUNDFONTS of the run
  };
  const auto testData = [](const char* relative) {
    std::ifstream in(std::string(TAVLO_TESTDATA) + "/" + relative, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  };
  const std::vector<TCase> cases = {
      {"bad.mid", testData("midi/test-corrupt-file-missing-byte.mid"), ""},
      {"empty.mid", testData("midi/test-empty-file.mid"), ""},
      // Sound in its structure, refused by the synthesizer.
      {"refused.mid", testData("midi/test-running-status-metaevent.mid"), platform::Sj("シンセサイザー")},
      {"scale.mid", testData(kScale), "timgm6mb-soundfont", "/nonexistent/none.sf2"},
      {"mpeg.wav", WaveOfFormat(0x0055), ""},
  };
  for (const TCase& c : cases) {
    TEngineHarness title;
    title.WriteFile(c.name, c.bytes);
    title.WriteScript(Head() + StartPage(std::string("Music ") + c.name + ",1\nCheck after\n"));
    TRunOptions options = AudioOptions(title);
    if (c.soundFonts) options.Env.emplace_back("SDL_SOUNDFONTS", c.soundFonts);
    TraceMusicStateAtEnd(options);
    const TEngineRun run = title.Run(options);
    const Strings boxes = run.Boxes();
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    EXPECT_TRUE(boxes[0].starts_with("error ")) << boxes[0];
    EXPECT_NE(boxes[0].find(c.name), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find(platform::Cp932ToUtf8(c.boxNames)), std::string::npos) << boxes[0];
    EXPECT_EQ(run.Held("Check after"), true) << c.name;
    EXPECT_EQ(run.EndReason(), "page-end") << c.name;
    EXPECT_FALSE(run.TimedOut) << c.name;
    EXPECT_TRUE(MusicNotifications(run).empty()) << c.name;
    const auto state = run.OfKind("STATE");
    ASSERT_EQ(state.size(), 1u);
    EXPECT_EQ(state[0][1], "stopped") << c.name;
  }
}

TEST(ExecMedia, MusicSwitchedOnStartsTheScriptsMusic) {
  TEngineHarness title;
  title.CopyTestData(kScale, "scale.mid");
  title.WriteScript(Head() + StartPage(std::string("Music scale.mid,1\n") + kWait + "Check after\n"));
  TRunOptions options = AudioOptions(title);
  EndClickWaitWhen(options, [](player::TfrmMain& engine) { return !engine.MusicPlaying; });
  options.OnCreated = [created = options.OnCreated](player::TfrmMain& engine) {
    created(engine);
    engine.AccessControl->UseMusic = false;
  };
  bool switched = false;
  options.OnIdle = [switched](player::TfrmMain& engine) mutable {
    // Once the script waits after its Music line, music is switched on.
    if (switched || engine.WaitState != player::wsClickWait) return;
    switched = true;
    platform::Trace::Event({"SWITCH", engine.MusicPlaying ? "playing" : "stopped"});
    engine.UseMusicChanged(true);
  };
  TraceMusicStateAtEnd(options);
  const TEngineRun run = title.Run(options);

  ASSERT_EQ(run.OfKind("SWITCH").size(), 1u);
  EXPECT_EQ(run.OfKind("SWITCH")[0][1], "playing");  // marked while the device was off
  const auto notes = MusicNotifications(run);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0][2], "successful");
  EXPECT_EQ(notes[0][3], "stopped");
  EXPECT_EQ(run.Held("Check after"), true);
}

TEST(ExecMedia, MusicSwitchedOffStopsTheDeviceButKeepsTheMark) {
  TEngineHarness title;
  title.CopyTestData(kScale, "scale.mid");
  title.WriteScript(Head() + StartPage("Music scale.mid,0\nMouseClick 1,\"/TIMEHIDE:1\"\n"));
  TRunOptions options = AudioOptions(title);
  bool switched = false;
  options.OnIdle = [switched](player::TfrmMain& engine) mutable {
    if (switched || engine.WaitState != player::wsClickWait) return;
    switched = true;
    platform::Trace::Event({"SWITCH"});
    engine.UseMusicChanged(false);
  };
  TraceMusicStateAtEnd(options);
  const TEngineRun run = title.Run(options);
  const auto switchedAt = run.IndexOf("SWITCH", 0, "SWITCH");
  ASSERT_TRUE(switchedAt);
  for (size_t i = *switchedAt; i < run.Events.size(); ++i) {
    const auto& e = run.Events[i];
    EXPECT_FALSE(e[0] == "NOTIFY" && e[1] == "1" && e[2] == "successful") << "music went on";
  }
  EXPECT_EQ(run.Held("MouseClick"), true);
  const auto state = run.OfKind("STATE");
  ASSERT_EQ(state.size(), 1u);
  EXPECT_EQ(state[0][1], "playing");
  EXPECT_EQ(state[0][2], "0");
}

TEST(ExecMedia, WaitedSoundEndsBeforeTheNextLine) {
  TEngineHarness title;
  title.CopyTestData(kPluck, "pluck.wav");
  title.WriteScript(Head() + StartPage("Sound pluck.wav,1\nCheck after\n"));
  TRunOptions options = AudioOptions(title);
  TraceMusicStateAtEnd(options);
  const TEngineRun run = title.Run(options);

  EXPECT_EQ(run.Notifications("2"), Strings{"successful"});
  const auto end = run.IndexOf("NOTIFY", 1, "2");
  const auto after = run.IndexOf("LINE", 3, "Check after");
  ASSERT_TRUE(end && after);
  EXPECT_LT(*end, *after);
  EXPECT_TRUE(run.Boxes().empty());
  EXPECT_EQ(run.OfKind("STATE")[0][4], "quiet");
}

TEST(ExecMedia, UnwaitedSoundIsCutByTheNext) {
  TEngineHarness title;
  // The test device plays many times faster than real time: the first sound
  // is long enough that only the second line can end it.
  title.WriteFile("long.wav", WaveOfFormat(1, 60 * 44100 * 4));
  title.CopyTestData(kPluck, "pluck.wav");
  title.WriteScript(Head() + StartPage(std::string("Sound long.wav,0\nSound pluck.wav,0\n") + kWait +
                                       "Check after\n"));
  TRunOptions options = AudioOptions(title);
  EndClickWaitWhen(options, [](player::TfrmMain& engine) { return !engine.SoundPlaying; });
  TraceMusicStateAtEnd(options);
  const TEngineRun run = title.Run(options);

  EXPECT_EQ(run.Notifications("2"), (Strings{"aborted", "successful"}));
  EXPECT_EQ(run.Held("Check after"), true);
  EXPECT_EQ(run.OfKind("STATE")[0][4], "quiet");
  EXPECT_FALSE(run.TimedOut);
}

TEST(ExecMedia, SoundProblems) {
  struct TCase {
    std::string line;
    bool useSound;
    std::string boxStart;  // empty: no box
    std::string boxNames;  // a text the box holds
  };
  const std::vector<TCase> cases = {
      {"Sound nothere.wav,1", true,
       "warning nothere.wavが見つかりません\nこの行を無視して実行します", "nothere.wav"},
      {"Sound nothere.wav,0", false, "", ""},
      {"Sound notwave.wav,1", true, "error ", "notwave.wav"},
      {"Sound notwave.wav,0", true, "error ", "notwave.wav"},
      {"Sound mpeg.wav,1", true, "error ", "mpeg.wav"},
  };
  for (const TCase& c : cases) {
    TEngineHarness title;
    title.CopyTestData("midi/test-not-a-midi-file.mid", "notwave.wav");
    title.WriteFile("mpeg.wav", WaveOfFormat(0x0055));
    title.WriteScript(Head() + StartPage(c.line + "\nCheck after\n"));
    TRunOptions options = AudioOptions(title);
    const bool useSound = c.useSound;
    options.OnCreated = [useSound](player::TfrmMain& engine) { engine.AccessControl->UseSound = useSound; };
    TraceMusicStateAtEnd(options);
    const TEngineRun run = title.Run(options);
    const Strings boxes = run.Boxes();
    if (c.boxStart.empty()) {
      EXPECT_TRUE(boxes.empty()) << c.line;
    } else {
      ASSERT_EQ(boxes.size(), 1u) << c.line;
      EXPECT_TRUE(boxes[0].starts_with(c.boxStart)) << boxes[0];
      EXPECT_NE(boxes[0].find(c.boxNames), std::string::npos) << boxes[0];
    }
    EXPECT_TRUE(run.Notifications("2").empty()) << c.line;
    EXPECT_EQ(run.OfKind("STATE").at(0)[4], "quiet") << c.line;
    EXPECT_EQ(run.Held("Check after"), true) << c.line;
  }
}

// The settings dialog sets the volumes while music plays: the rest of the
// run is that much softer, and the title's settings file keeps them.
TEST(ExecMedia, VolumesFromTheSettingsApplyAtOnceAndAreKept) {
  struct TResult {
    double peak = 0;  // of the second pass
    std::string settings;
  };
  const auto runWith = [](std::optional<int> musicVolume) {
    TEngineHarness title;
    title.CopyTestData(kScale, "scale.mid");
    title.WriteScript(Head() + StartPage(std::string("Music scale.mid,2\n") + kWait));
    // The dialog must be done before the second pass begins.
    TRunOptions options = AudioOptions(title, 5);
    EndClickWaitWhen(options, [](player::TfrmMain& engine) { return !engine.MusicPlaying; });
    options.OnIdle = [musicVolume, asked = false](player::TfrmMain& engine) mutable {
      if (asked || !musicVolume || engine.WaitState != player::wsClickWait) return;
      asked = true;
      player::TfrmConfig::SetTestDriver([volume = *musicVolume] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) return;
        dialog->findChild<QSlider*>("trkMusicVolume")->setValue(volume);
        dialog->findChild<QSlider*>("trkSoundVolume")->setValue(70);
        dialog->findChild<QPushButton*>("btnOK")->click();
      });
      engine.MenuConfig();
      player::TfrmConfig::SetTestDriver({});
    };
    const TEngineRun run = title.Run(options);
    EXPECT_EQ(MusicNotifications(run).size(), 2u);
    const std::vector<int16_t> samples = ReadSamples(title.PathOf("audio.raw"));
    const std::vector<double> onsets = NoteOnsets(samples, 2, 44100);
    TResult result;
    if (onsets.size() == 16) result.peak = PeakBetween(samples, onsets[8], onsets[15] + 0.5);
    std::ifstream in(title.PathOf("title.ini"), std::ios::binary);
    result.settings = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return result;
  };
  const TResult full = runWith(std::nullopt);
  const TResult softer = runWith(40);
  ASSERT_GT(full.peak, 1000);
  EXPECT_NEAR(softer.peak / full.peak, 0.4, 0.05);
  // Never changed: the file has only the keys it always had.
  EXPECT_EQ(full.settings.find("Volume"), std::string::npos) << full.settings;
  for (const char* key : {"UseMusic=1\r\n", "UseSound=1\r\n", "DisplayChange=0\r\n",
                          "MusicVolume=40\r\n", "SoundVolume=70\r\n"})
    EXPECT_NE(softer.settings.find(key), std::string::npos) << key << " in " << softer.settings;
}

}  // namespace
}  // namespace tavlo::test
