// Music and sound through the whole engine, on the disk audio driver (each
// run writes its samples into the title's folder and plays faster than real
// time). The harness traces every device notification after the engine has
// handled it, with the music state it left.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EngineHarness.h"
#include "Trace.h"
#include "ca_ctrl.h"

namespace tavlo::testing {
namespace {

using Strings = std::vector<std::string>;

const char* const kScale = "midi/test-c-major-scale.mid";
const char* const kPluck = "wav/pluck-pcm16.wav";

TRunOptions AudioOptions(const TEngineHarness& title) {
  TRunOptions options;
  options.Env = {{"SDL_AUDIODRIVER", "disk"},
                 {"SDL_DISKAUDIOFILE", title.PathOf("audio.raw")},
                 {"SDL_DISKAUDIODELAY", "1"}};
  return options;
}

// The scripts wait with a clickable-only MouseClick and no areas; this ends
// the wait once `done` holds after a notification. Their long "/TIMEHIDE"
// only keeps a missing notification from hanging the run (and keeps the
// idle step coming).
const char* const kWait = "MouseClick 1,\"/TIMEHIDE:15\"\n";

void EndClickWaitWhen(TRunOptions& options, std::function<bool(TfrmMain&)> done) {
  const auto shared = std::make_shared<std::function<bool(TfrmMain&)>>(std::move(done));
  options.OnCreated = [shared](TfrmMain& engine) {
    for (auto* player : {engine.MediaPlayer1.get(), engine.MediaPlayer2.get()}) {
      player->OnNotify = [&engine, shared, inner = player->OnNotify](platform::TMPNotifyValues v) {
        inner(v);
        if (engine.WaitState == wsClickWait && (*shared)(engine)) engine.WaitState = wsReady;
      };
    }
  };
}

void TraceMusicStateAtEnd(TRunOptions& options) {
  options.OnEnded = [](TfrmMain& engine) {
    platform::Trace::Event({"STATE", engine.MusicPlaying ? "playing" : "stopped",
                            std::to_string(engine.MusicPlaysLeft), engine.MusicName,
                            engine.SoundPlaying ? "sound" : "quiet"});
  };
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
    EndClickWaitWhen(options, [](TfrmMain& engine) { return !engine.MusicPlaying; });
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

TEST(ExecMedia, EndlessMusicRepeatsUntilMusicStop) {
  TEngineHarness title;
  title.CopyTestData(kScale, "scale.mid");
  title.WriteScript(Head() + StartPage(std::string("Music scale.mid,0\n") + kWait + "MusicStop\n"));
  TRunOptions options = AudioOptions(title);
  int ends = 0;
  EndClickWaitWhen(options, [ends](TfrmMain&) mutable { return ++ends >= 3; });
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
  TEngineHarness title;
  title.CopyTestData(kScale, "scale.mid");
  title.CopyTestData(kScale, "second.mid");
  title.WriteScript(Head() + StartPage(std::string("Music scale.mid,5\nMusic second.mid,2\n") + kWait));
  TRunOptions options = AudioOptions(title);
  EndClickWaitWhen(options, [](TfrmMain& engine) { return !engine.MusicPlaying; });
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
  options.OnCreated = [](TfrmMain& engine) { engine.AccessControl->UseMusic = false; };
  const TEngineRun run = title.Run(options);
  EXPECT_TRUE(run.Boxes().empty());
  EXPECT_EQ(run.Held("Check after"), true);
}

TEST(ExecMedia, CorruptMusicIsReportedAndTheScriptGoesOn) {
  struct TCase {
    const char* testFile;
    const char* name;
  };
  for (const TCase& c : {TCase{"midi/test-corrupt-file-missing-byte.mid", "bad.mid"},
                         TCase{"midi/test-empty-file.mid", "empty.mid"}}) {
    TEngineHarness title;
    title.CopyTestData(c.testFile, c.name);
    title.WriteScript(Head() + StartPage(std::string("Music ") + c.name + ",1\nCheck after\n"));
    TRunOptions options = AudioOptions(title);
    TraceMusicStateAtEnd(options);
    const TEngineRun run = title.Run(options);
    const Strings boxes = run.Boxes();
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    EXPECT_TRUE(boxes[0].starts_with("error ")) << boxes[0];
    EXPECT_NE(boxes[0].find(c.name), std::string::npos) << boxes[0];
    EXPECT_EQ(run.Held("Check after"), true);
    EXPECT_EQ(run.EndReason(), "page-end");
    const auto state = run.OfKind("STATE");
    ASSERT_EQ(state.size(), 1u);
    EXPECT_EQ(state[0][1], "stopped");
  }
}

TEST(ExecMedia, MusicSwitchedOnStartsTheScriptsMusic) {
  TEngineHarness title;
  title.CopyTestData(kScale, "scale.mid");
  title.WriteScript(Head() + StartPage(std::string("Music scale.mid,1\n") + kWait + "Check after\n"));
  TRunOptions options = AudioOptions(title);
  EndClickWaitWhen(options, [](TfrmMain& engine) { return !engine.MusicPlaying; });
  options.OnCreated = [created = options.OnCreated](TfrmMain& engine) {
    created(engine);
    engine.AccessControl->UseMusic = false;
  };
  bool switched = false;
  options.OnIdle = [switched](TfrmMain& engine) mutable {
    // Once the script waits after its Music line, music is switched on.
    if (switched || engine.WaitState != wsClickWait) return;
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
  options.OnIdle = [switched](TfrmMain& engine) mutable {
    if (switched || engine.WaitState != wsClickWait) return;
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
  title.CopyTestData(kPluck, "pluck.wav");
  title.WriteScript(Head() + StartPage(std::string("Sound pluck.wav,0\nSound pluck.wav,0\n") + kWait +
                                       "Check after\n"));
  TRunOptions options = AudioOptions(title);
  EndClickWaitWhen(options, [](TfrmMain& engine) { return !engine.SoundPlaying; });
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
  };
  for (const TCase& c : cases) {
    TEngineHarness title;
    title.CopyTestData("midi/test-not-a-midi-file.mid", "notwave.wav");
    title.WriteScript(Head() + StartPage(c.line + "\nCheck after\n"));
    TRunOptions options = AudioOptions(title);
    const bool useSound = c.useSound;
    options.OnCreated = [useSound](TfrmMain& engine) { engine.AccessControl->UseSound = useSound; };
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

}  // namespace
}  // namespace tavlo::testing
