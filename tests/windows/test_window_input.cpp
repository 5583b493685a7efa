// Mouse, keys, the popup menu and window movement, per wait state.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "tests/windows/FakeHost.h"
#include "player/windows/Screen.h"
#include "player/windows/Window.h"

namespace tavlo::player {
namespace {

using test::Document;
using test::FakeHost;
using Calls = std::vector<std::string>;

// Mouse, key, menu and movement handling of TfrmWindow is exercised here by calling its handlers
// directly and comparing what a FakeHost recorded. InputTest uses one window with a single area;
// its tests set host.WaitState first, because the same event does different things in different
// states. Call lists are mostly compared whole, so host.Calls is emptied before a step and an
// extra call fails as well as a missing one. MovementTest joins a main and a child window through
// the host's OnMainMoved callback, which plays the engine, and follows the child's offset through
// moves by the program and by the user.
TCmdClickAble Area(int32_t left, int32_t top, int32_t right, int32_t bottom, bool showCursor = true) {
  TCmdClickAble area;
  area.Book = "B";
  area.Page = "P";
  area.ShowCursor = showCursor;
  area.Options.PosLeft = left;
  area.Options.PosTop = top;
  area.Options.PosRight = right;
  area.Options.PosBottom = bottom;
  return area;
}

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.WindowIndex = 1;
    window.SetImageSize(100, 50);
    // The area ends at (20, 20), so the tests use (10, 10) for a point on it and (50, 30) for one
    // beside it.
    window.AddArea(Area(0, 0, 20, 20));
  }
  // TearDown also runs after a failed ASSERT, so a menu left open by a test is closed before the
  // window is destroyed.
  void TearDown() override { window.ClosePopupMenu(); }
  FakeHost host;
  TfrmWindow window{host};
};

// A click anywhere ends a key wait, but a click wait ends only on an area. During a message the
// click is passed on as UserPress and the state is left alone, even over an area. Running an area
// takes the place of the UpdateCursor call that otherwise ends the handler.
TEST_F(InputTest, LeftButtonPerWaitState) {
  struct Case {
    int32_t state;
    int x, y;
    int32_t after;
    Calls calls;
  };
  const Case cases[] = {
      {wsKeyWait, 50, 30, wsReady, {"UpdateCursor"}},
      {wsMessage, 50, 30, wsMessage, {"UserPress", "UpdateCursor"}},
      {wsClickWait, 50, 30, wsClickWait, {"UpdateCursor"}},
      {wsReady, 50, 30, wsReady, {"UpdateCursor"}},
      {wsBusy, 50, 30, wsBusy, {"UpdateCursor"}},
      // On an area: only the two waits run it.
      {wsKeyWait, 10, 10, wsReady, {"JumpTo B/P"}},
      {wsClickWait, 10, 10, wsReady, {"JumpTo B/P"}},
      {wsMessage, 10, 10, wsMessage, {"UserPress", "UpdateCursor"}},
      {wsReady, 10, 10, wsReady, {"UpdateCursor"}},
  };
  // The area has neither ClearAll nor an active selection, so it survives its own jump and one
  // window serves all the cases.
  for (const Case& c : cases) {
    SCOPED_TRACE("state " + std::to_string(c.state) + " at " + std::to_string(c.x));
    host.Calls.clear();
    host.WaitState = c.state;
    window.imgScreenMouseDown(1, c.x, c.y);
    EXPECT_EQ(host.WaitState, c.after);
    EXPECT_EQ(host.Calls, c.calls);
  }
}

TEST_F(InputTest, RightButtonOpensTheMenuOnlyDuringKeyWaitAndMessage) {
  struct Case {
    int32_t state;
    bool menu;
  };
  for (const Case& c : {Case{wsKeyWait, true}, Case{wsMessage, true}, Case{wsClickWait, false},
                        Case{wsReady, false}, Case{wsBusy, false}}) {
    SCOPED_TRACE(c.state);
    host.Calls.clear();
    host.WaitState = c.state;
    window.imgScreenMouseDown(2, 10, 10);  // on the area: the right button never runs it
    EXPECT_EQ(window.PopupMenuVisible(), c.menu);
    // Opening the menu must not end the wait: the state stays as it was in each case.
    EXPECT_EQ(host.WaitState, c.state);
    EXPECT_EQ(host.Calls, Calls{"UpdateCursor"});
    window.ClosePopupMenu();
  }
}

// Releasing the button ends in UpdateCursor in each state, but UserRelease belongs to a message,
// as UserPress does on the way down.
TEST_F(InputTest, ButtonUpReleasesOnlyDuringAMessage) {
  for (const int32_t state : {wsReady, wsKeyWait, wsClickWait, wsBusy, wsMessage}) {
    host.Calls.clear();
    host.WaitState = state;
    window.imgScreenMouseUp(1, 5, 5);
    const Calls expected = state == wsMessage ? Calls{"UserRelease", "UpdateCursor"} : Calls{"UpdateCursor"};
    EXPECT_EQ(host.Calls, expected) << state;
  }
}

// "Cursor 4" needs three things together: a key or click wait, a pointer over an area, and that
// area's ShowCursor flag. If one is missing, the handler falls back to UpdateCursor.
TEST_F(InputTest, MoveOverAnAreaShowsTheClickableCursorWhenItAsks) {
  // This second area has ShowCursor off, so x = 60 is over an area and still gets the ordinary
  // cursor, just as x = 90 does outside both.
  window.AddArea(Area(50, 0, 70, 20, false));
  struct Case {
    int32_t state;
    int x;
    Calls calls;
  };
  const Case cases[] = {
      {wsKeyWait, 10, {"Cursor 4"}},   {wsClickWait, 10, {"Cursor 4"}},
      {wsClickWait, 60, {"UpdateCursor"}}, {wsClickWait, 90, {"UpdateCursor"}},
      {wsMessage, 10, {"UpdateCursor"}}, {wsReady, 10, {"UpdateCursor"}},
  };
  for (const Case& c : cases) {
    host.Calls.clear();
    host.WaitState = c.state;
    window.imgScreenMouseMove(c.x, 10);
    EXPECT_EQ(host.Calls, c.calls) << c.state << " at " << c.x;
  }
}

// KeyHeld in the host guards against auto-repeat. The first press sets it and continues; further
// presses are ignored until a release clears it, so a held key cannot run through several waits.
TEST_F(InputTest, HoldingSpaceContinuesOnceUntilReleased) {
  host.WaitState = wsKeyWait;
  window.FormKeyDown(32);
  EXPECT_EQ(host.WaitState, wsReady);
  EXPECT_TRUE(host.KeyHeld);

  host.WaitState = wsKeyWait;  // the next line waits again
  window.FormKeyDown(32);      // auto-repeat
  // The guard is one flag for both keys, so Return (13) is ignored as well while Space (32) is
  // down.
  window.FormKeyDown(13);
  EXPECT_EQ(host.WaitState, wsKeyWait);

  host.Calls.clear();
  // The key's release is reported here in a key wait, unlike a mouse button's, which is reported
  // only during a message.
  window.FormKeyUp(32);
  EXPECT_EQ(host.Calls, (Calls{"UserRelease", "UpdateCursor"}));
  EXPECT_FALSE(host.KeyHeld);
  window.FormKeyDown(13);
  EXPECT_EQ(host.WaitState, wsReady);
}

// Return ends a wait and the input box that follows takes its release.
TEST_F(InputTest, AKeyReleasedInAnotherWindowIsNotHeldAnyMore) {
  // The test never sends the key-up for this first press. Losing the focus has to stand in for it,
  // or the next Return would be taken for a repeat.
  host.WaitState = wsKeyWait;
  window.FormKeyDown(13);
  ASSERT_TRUE(host.KeyHeld);
  host.Calls.clear();
  window.FormDeactivated();
  EXPECT_FALSE(host.KeyHeld);
  EXPECT_EQ(host.Calls, (Calls{"UserRelease", "UpdateCursor"}));
  host.WaitState = wsKeyWait;
  window.FormKeyDown(13);
  EXPECT_EQ(host.WaitState, wsReady);

  host.Calls.clear();
  // The key-up clears the held flag, so the deactivation that follows adds nothing. Releasing
  // twice would leave four calls in the list instead of two.
  window.FormKeyUp(13);
  window.FormDeactivated();  // nothing held: nothing to release
  EXPECT_EQ(host.Calls, (Calls{"UserRelease", "UpdateCursor"}));
}

// Space and Return mark the key as held even where they continue nothing, as in a click wait.
// During a message the press is passed on as UserPress, without the UpdateCursor that a mouse
// click adds.
TEST_F(InputTest, KeysPerWaitState) {
  struct Case {
    int key;
    int32_t state, after;
    bool held;
    Calls calls;
  };
  const Case cases[] = {
      {32, wsMessage, wsMessage, true, {"UserPress"}},
      {13, wsKeyWait, wsReady, true, {}},
      {13, wsClickWait, wsClickWait, true, {}},
      {65, wsKeyWait, wsKeyWait, false, {}},  // other keys do nothing
      {27, wsMessage, wsMessage, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + " in " + std::to_string(c.state));
    host.Calls.clear();
    // Without this reset the flag set by the first row would make the window ignore the Return of
    // the second.
    host.KeyHeld = false;
    host.WaitState = c.state;
    window.FormKeyDown(c.key);
    EXPECT_EQ(host.WaitState, c.after);
    EXPECT_EQ(host.KeyHeld, c.held);
    EXPECT_EQ(host.Calls, c.calls);
  }
  host.Calls.clear();
  window.FormKeyUp(65);
  EXPECT_TRUE(host.Calls.empty());
}

TEST_F(InputTest, ThePopupTakesItsEnablingFromTheEngine) {
  struct Case {
    TMenuState state;
  };
  const TMenuState states[] = {
      {false, false, false, false, false, false, false},
      {true, false, false, true, false, true, false},
      {true, true, true, false, true, false, true},
  };
  for (const TMenuState& state : states) {
    // The flags go into the host before the right click, since the popup takes its view of them
    // from there. The first set is all false, which shows that Config, Version and the save
    // separator do not depend on them.
    host.Menu = state;
    host.WaitState = wsKeyWait;
    window.imgScreenMouseDown(2, 60, 30);
    ASSERT_TRUE(window.PopupMenuVisible());
    EXPECT_EQ(window.MenuItemView(TMenuItem::Save).Enabled, state.SaveEnabled);
    EXPECT_EQ(window.MenuItemView(TMenuItem::Load).Enabled, state.LoadEnabled);
    EXPECT_EQ(window.MenuItemView(TMenuItem::Setup).Enabled, state.SetupEnabled);
    EXPECT_EQ(window.MenuItemView(TMenuItem::Document).Visible, state.DocumentVisible);
    EXPECT_EQ(window.MenuItemView(TMenuItem::Help).Visible, state.HelpVisible);
    EXPECT_TRUE(window.MenuItemView(TMenuItem::Config).Enabled);
    EXPECT_TRUE(window.MenuItemView(TMenuItem::Version).Visible);
    EXPECT_TRUE(window.SaveSeparatorVisible());
    EXPECT_EQ(window.ReaderItemView(TReaderAction::SkipMode).Checked, state.SkipMode);
    EXPECT_EQ(window.ReaderItemView(TReaderAction::AutoMode).Checked, state.AutoMode);
    // Quick save has no check mark in any of the three sets, unlike the skip and auto modes.
    EXPECT_FALSE(window.ReaderItemView(TReaderAction::QuickSave).Checked);
    window.ClosePopupMenu();
  }
}

TEST_F(InputTest, MenuItemsCallTheEngine) {
  host.WaitState = wsMessage;
  window.popSaveClick();
  window.popLoadClick();
  window.popDocumentClick();
  window.popConfigClick();
  window.popHelpClick();
  window.popVersionClick();
  // Outside a key wait this records nothing, which is why the expected list goes from action 5
  // straight to action 7. The same click in a key wait gives action 6.
  window.popSetupClick();  // only during a key wait
  window.popExitClick();
  EXPECT_EQ(host.Calls, (Calls{"MenuAction 0", "MenuAction 1", "MenuAction 2", "MenuAction 3",
                               "MenuAction 4", "MenuAction 5", "MenuAction 7"}));
  host.Calls.clear();
  host.WaitState = wsKeyWait;
  window.popSetupClick();
  EXPECT_EQ(host.Calls, Calls{"MenuAction 6"});
}

// Closing a window that is not the main one makes no host call at all, so the player goes on
// running.
TEST(WindowClose, OnlyTheMainWindowEndsThePlayer) {
  FakeHost host;
  TfrmWindow child(host);
  child.FormClose();
  EXPECT_TRUE(host.Calls.empty());
  TfrmWindow main(host);
  main.IsMainWindow = true;
  main.FormClose();
  EXPECT_EQ(host.Calls, Calls{"MainWindowClosed"});
}

// The engine's part in moving: MainWindow's moves place the other window.
class MovementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main.IsMainWindow = true;
    child.WindowIndex = 1;
    child.BlockName = "MessageWindow";
    // The child's section below has no RelativeToMain entries, so these defaults become its
    // offset. They have to be set before SetupWindow.
    child.DefaultRelativeToMainX = 60;
    child.DefaultRelativeToMainY = 350;
    auto document = Document("<Head=\"Tavlo\">\nImageWidth=320\nImageHeight=240\n<Head End>\n"
                             "<Head=\"MessageWindow\">\nImageWidth=100\nImageHeight=40\n<Head End>\n");
    main.SetupWindow(document);
    child.SetupWindow(document);
    // The callback is installed after both windows are set up, so the child already has its offset
    // when it first follows. The new corner must be stored before FollowMain, which computes the
    // place from it.
    host.OnMainMoved = [this](int left, int top) {
      child.MainLeft = left;
      child.MainTop = top;
      child.FollowMain();
    };
  }
  void TearDown() override {
    child.Hide();
    main.Hide();
  }
  // Handling one move can cause another, since a move of the main window moves the child, whose
  // own report comes later. Several rounds give such follow-up events a chance to arrive.
  static void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  FakeHost host;
  TfrmWindow main{host};
  TfrmWindow child{host};
};

TEST_F(MovementTest, TheChildFollowsAtItsOffset) {
  child.MainLeft = 100;
  child.MainTop = 50;
  // The place is the main corner plus the offset: 100 + 60 = 160 and 50 + 350 = 400.
  child.FollowMain();
  EXPECT_EQ(child.Left(), 160);
  EXPECT_EQ(child.Top(), 400);
  EXPECT_FALSE(child.Positioning);
  // The window is where FollowMain put it, so this report must not be taken for a drag, and the
  // offset stays.
  child.FormMoved();  // the report of that move
  EXPECT_EQ(child.RelativeToMainX, 60);
  EXPECT_EQ(child.RelativeToMainY, 350);
}

TEST_F(MovementTest, AMoveByTheUserBecomesTheNewOffset) {
  main.MoveTo(100, 50);
  main.Show();
  child.Show();
  Settle();
  ASSERT_TRUE(host.Called("MainWindowMoved " + std::to_string(child.MainLeft) + "," +
                          std::to_string(child.MainTop)));
  EXPECT_EQ(child.Left(), child.MainLeft + 60);
  EXPECT_EQ(child.Top(), child.MainTop + 350);

  // Moving the child directly, without FollowMain, looks to the window like a drag. The offset
  // becomes the new place minus the main corner, here 15 and 25.
  child.MoveTo(child.MainLeft + 15, child.MainTop + 25);  // dragged
  Settle();
  EXPECT_EQ(child.RelativeToMainX, 15);
  EXPECT_EQ(child.RelativeToMainY, 25);

  host.Calls.clear();
  main.MoveTo(200, 120);
  Settle();
  // The reference point is the corner of MainWindow's client area.
  EXPECT_TRUE(host.Called("MainWindowMoved " + std::to_string(main.ClientLeft()) + "," +
                          std::to_string(main.ClientTop())));
  // The child keeps the dragged offset of 15 and 25 instead of going back to the defaults of 60
  // and 350.
  EXPECT_EQ(child.Left(), main.ClientLeft() + 15);
  EXPECT_EQ(child.Top(), main.ClientTop() + 25);
  EXPECT_EQ(child.RelativeToMainX, 15);  // the program's own move changes nothing
  EXPECT_EQ(child.RelativeToMainY, 25);
}

// Reports of the program's own moves come late and out of order: one of an
// earlier place is no move by the user, even after the last place was
// reported, and the window goes back to the last place asked for.
TEST_F(MovementTest, ALateReportOfAnEarlierPlaceChangesNothing) {
  main.MoveTo(100, 50);
  main.Show();
  child.Show();
  Settle();
  const int left = child.MainLeft, top = child.MainTop;
  // The corner shifts by 30 without a move of the main window. The child is now asked to stand at
  // left + 30 + 60, while left + 60 is the earlier place.
  child.MainLeft = left + 30;
  child.FollowMain();
  // Reports of the earlier place, before and after the last one came back.
  for (int report = 0; report < 2; ++report) {
    // This puts the window back at the earlier place, so that its move event acts as the late
    // report.
    child.MoveTo(left + 60, top + 350);
    Settle();
  }
  // Taken for a drag, the report would have made the offset (left + 60) - (left + 30) = 30.
  EXPECT_EQ(child.RelativeToMainX, 60);
  EXPECT_EQ(child.RelativeToMainY, 350);
  EXPECT_EQ(child.Left(), left + 30 + 60);
  EXPECT_EQ(child.Top(), top + 350);
}

// The main window is the reference for the others, so FollowMain leaves it alone. Had it followed,
// its left edge would have gone to 500 + 5 = 505.
TEST_F(MovementTest, TheMainWindowDoesNotFollow) {
  main.MoveTo(10, 20);
  main.MainLeft = 500;
  main.RelativeToMainX = 5;
  main.FollowMain();
  EXPECT_EQ(main.Left(), 10);
  EXPECT_EQ(main.Top(), 20);
}

}  // namespace
}  // namespace tavlo::player
