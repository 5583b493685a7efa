/*
 * Exercises message boxes, the text prompt and the desktop opener with real Qt dialogs and real
 * child processes. A modal dialog blocks its caller, so these cases first start a timer that finds
 * the open dialog, notes what it shows and answers it; only then do they make the blocking call
 * and compare the notes. The unattended flag, the application title and TAVLO_OPENER are shared by
 * the whole process, so a case that changes one has to leave it fit for the next. The opener ends
 * in its own time, so its effects are awaited with a time limit while events are handled.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/Cp932.h"
#include "platform/qt/Dialogs.h"
#include "platform/EventPump.h"
#include "platform/MessageBox.h"
#include "platform/qt/QtMessageBox.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/QtText.h"
#include "tests/support/BoxRecorder.h"

namespace tavlo::platform {
namespace {

// Runs `act` on the first modal dialog of type T once it is open.
template <typename T>
void WhenModalOpens(std::function<void(T&)> act) {
  // The timer belongs to qApp because this function returns before the dialog exists. It ticks
  // inside the dialog's own event loop while the caller is blocked, and it goes on ticking until a
  // T appears, so each call must be followed by one that opens such a dialog.
  auto* poll = new QTimer(qApp);
  // `act` is captured by copy, as the parameter is gone by the first tick. What `act` itself
  // refers to is not copied: locals captured by reference must live until the dialog has been
  // answered.
  QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
    if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
      // Stopped before acting, so that a tick during `act` cannot answer the same dialog twice.
      // The timer is still sending its signal here and owns the connection that holds this lambda,
      // hence deleteLater() and not delete.
      poll->stop();
      poll->deleteLater();
      act(*dialog);
    }
  });
  poll->start(10);
}

// Shows real boxes instead of logging them, for one test.
class Attended {
 public:
  // The destructor switches the flag on whatever it was before, so two of these must not overlap:
  // the inner one would end the outer one's effect.
  Attended() { SetUnattended(false); }
  ~Attended() { SetUnattended(true); }
};

TEST(QtMessageBox, KindsAndButtonsMapToQt) {
  EXPECT_EQ(IconFor(BoxKind::Warning), QMessageBox::Warning);
  EXPECT_EQ(IconFor(BoxKind::Error), QMessageBox::Critical);
  EXPECT_EQ(IconFor(BoxKind::Info), QMessageBox::Information);
  EXPECT_EQ(IconFor(BoxKind::Question), QMessageBox::Question);
  // A single button is a plain enum value and is wrapped to compare as a set of flags; the | in
  // the next lines already yields such a set.
  EXPECT_EQ(ButtonsFor(BoxButtons::Ok), QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_EQ(ButtonsFor(BoxButtons::AbortIgnore), QMessageBox::Abort | QMessageBox::Ignore);
  EXPECT_EQ(ButtonsFor(BoxButtons::YesNo), QMessageBox::Yes | QMessageBox::No);
}

// Checks the mapping alone, without opening a box. The fallback depends on the buttons offered,
// not on the one pressed: Yes on an Abort/Ignore box gives Ignore, and Abort on a Yes/No box gives
// Yes.
TEST(QtMessageBox, PressedButtonsMapToAnswers) {
  struct Case {
    QMessageBox::StandardButton pressed;
    BoxButtons buttons;
    BoxAnswer answer;
  } cases[] = {
      {QMessageBox::Ok, BoxButtons::Ok, BoxAnswer::Ok},
      {QMessageBox::Abort, BoxButtons::AbortIgnore, BoxAnswer::Abort},
      {QMessageBox::Ignore, BoxButtons::AbortIgnore, BoxAnswer::Ignore},
      {QMessageBox::Yes, BoxButtons::YesNo, BoxAnswer::Yes},
      {QMessageBox::No, BoxButtons::YesNo, BoxAnswer::No},
      // Not offered or no button (closed): the default answer.
      {QMessageBox::NoButton, BoxButtons::AbortIgnore, BoxAnswer::Ignore},
      {QMessageBox::Yes, BoxButtons::AbortIgnore, BoxAnswer::Ignore},
      {QMessageBox::Abort, BoxButtons::YesNo, BoxAnswer::Yes},
      {QMessageBox::Cancel, BoxButtons::Ok, BoxAnswer::Ok},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AnswerFor(c.pressed, c.buttons), c.answer) << BoxAnswerName(c.answer);
  // Escape and the fallback differ for Yes/No: Escape stands for the No button, while a button
  // that was not offered is answered with Yes.
  EXPECT_EQ(EscapeButtonFor(BoxButtons::AbortIgnore), QMessageBox::Ignore);
  EXPECT_EQ(EscapeButtonFor(BoxButtons::YesNo), QMessageBox::No);
}

// What a box showed, copied while it was open, because the comparisons run after it has closed.
struct Shown {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString text, title;
  QMessageBox::StandardButtons buttons;
  QStringList captions;  // in the order of the buttons offered
};

// Asks for the buttons in a fixed order, since the order on screen depends on the style. button()
// gives null for one the box does not have, which is skipped: a Yes/No box gives two captions, Yes
// first.
QStringList Captions(QMessageBox& box) {
  QStringList captions;
  for (const auto button : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::No, QMessageBox::Abort,
                            QMessageBox::Ignore})
    if (QAbstractButton* shown = box.button(button)) captions << shown->text();
  return captions;
}

// Uses the backend directly and so needs no Attended guard. Text goes in as CP932 and is read back
// from the box as Unicode, which checks the conversion along with the mapping.
TEST(QtMessageBox, ShowsJapaneseTextAndAnswersTheClickedButton) {
  // Japanese captions whatever the locale, with the letters that press them.
  const QStringList abortIgnore{QString::fromUtf8("中止(&A)"), QString::fromUtf8("無視(&I)")};
  const QStringList yesNo{QString::fromUtf8("はい(&Y)"), QString::fromUtf8("いいえ(&N)")};
  struct Case {
    BoxKind kind;
    BoxButtons buttons;
    QMessageBox::StandardButton click;
    BoxAnswer answer;
    QStringList captions;
  } cases[] = {
      {BoxKind::Error, BoxButtons::AbortIgnore, QMessageBox::Abort, BoxAnswer::Abort, abortIgnore},
      {BoxKind::Error, BoxButtons::AbortIgnore, QMessageBox::Ignore, BoxAnswer::Ignore, abortIgnore},
      {BoxKind::Warning, BoxButtons::YesNo, QMessageBox::No, BoxAnswer::No, yesNo},
      {BoxKind::Question, BoxButtons::YesNo, QMessageBox::Yes, BoxAnswer::Yes, yesNo},
      {BoxKind::Info, BoxButtons::Ok, QMessageBox::Ok, BoxAnswer::Ok, {"OK"}},
  };
  QtMessageBoxBackend backend;
  for (const Case& c : cases) {
    Shown shown;
    // Must come before Show(), which returns only after the click. The state is copied first
    // because the click closes the box.
    WhenModalOpens<QMessageBox>([&](QMessageBox& box) {
      shown = {box.icon(), box.text(), box.windowTitle(), box.standardButtons(), Captions(box)};
      box.button(c.click)->click();
    });
    const BoxAnswer answer =
        backend.Show(c.kind, c.buttons, Sj("ファイルが見つかりません"), Sj("確認"));
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(shown.icon, IconFor(c.kind));
    EXPECT_EQ(shown.text, QString::fromUtf8("ファイルが見つかりません"));
    EXPECT_EQ(shown.title, QString::fromUtf8("確認"));
    EXPECT_EQ(shown.buttons, ButtonsFor(c.buttons));
    EXPECT_EQ(shown.captions, c.captions);
  }
}

TEST(QtMessageBox, EscapeGivesTheDefaultAnswerAndCaptionDefaultsToTheTitle) {
  const Attended attended;
  // Show is given no caption below, so this title is what the box has to display.
  SetApplicationTitle(Sj("テスト"));
  Shown shown;
  WhenModalOpens<QMessageBox>([&](QMessageBox& box) {
    shown.title = box.windowTitle();
    box.reject();  // Escape / the close button
  });
  // Through the core: installed by the platform object, not unattended.
  EXPECT_EQ(MessageBox(BoxKind::Error, BoxButtons::AbortIgnore, Sj("中止しますか")), BoxAnswer::Ignore);
  EXPECT_EQ(shown.title, QString::fromUtf8("テスト"));
  // The title outlives the case, so the one for the cases that follow is set again.
  SetApplicationTitle("TavloTest");
}

// translate() hands back the source text when no catalogue has an entry. A result other than the
// English word therefore proves that a translation is loaded, without fixing its wording.
TEST(QtPlatform, QtsOwnTextsAreJapaneseWhateverTheLocale) {
  // The file dialog's and the standard buttons' texts come from Qt's catalogue.
  EXPECT_NE(QCoreApplication::translate("QFileDialog", "Open"), "Open");
  EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
}

// No timer is set up to answer a dialog, so one that opened here would block the case. The call
// has to return true at once and leave the value alone.
TEST(InputQuery, UnattendedAnswersTheInitialValueAndLogsThePrompt) {
  SetUnattended(true);
  std::string value = Sj("太郎");
  testing::internal::CaptureStderr();
  EXPECT_TRUE(InputQuery(Sj("名前"), Sj("名前を入力してください"), value));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(value, Sj("太郎"));
  // The prompt went in as CP932 but is looked for as UTF-8, the encoding the log is expected to
  // use.
  EXPECT_NE(log.find("名前を入力してください"), std::string::npos) << log;
}

// The value is both input and output: it fills the edit field, and is replaced only when the
// dialog is accepted.
TEST(InputQuery, ReturnsTheEnteredTextOnOkAndKeepsTheValueOnCancel) {
  const Attended attended;
  std::string value = Sj("太郎");
  QString initial, prompt, title, ok, cancel;
  WhenModalOpens<QInputDialog>([&](QInputDialog& dialog) {
    initial = dialog.textValue();
    prompt = dialog.labelText();
    title = dialog.windowTitle();
    ok = dialog.okButtonText();
    cancel = dialog.cancelButtonText();
    dialog.setTextValue(QString::fromUtf8("花子"));
    dialog.accept();
  });
  EXPECT_TRUE(InputQuery(Sj("名前"), Sj("名前は？"), value));
  EXPECT_EQ(value, Sj("花子"));
  EXPECT_EQ(initial, QString::fromUtf8("太郎"));
  EXPECT_EQ(prompt, QString::fromUtf8("名前は？"));
  EXPECT_EQ(title, QString::fromUtf8("名前"));
  EXPECT_EQ(ok, "OK");
  EXPECT_EQ(cancel, QString::fromUtf8("キャンセル"));

  // The value still holds the name entered above, so finding it unchanged after the call shows
  // that the "x" typed before cancelling was dropped.
  WhenModalOpens<QInputDialog>([&](QInputDialog& dialog) {
    dialog.setTextValue("x");
    dialog.reject();
  });
  EXPECT_FALSE(InputQuery("", Sj("名前は？"), value));
  EXPECT_EQ(value, Sj("花子"));
}

// Child processes of this program not yet reaped. A watched opener's end is
// handled, and its watch let go, when it is reaped.
size_t UnreapedChildren() {
  // Linux lists children under the thread that started them, so the lists of all threads are added
  // up. A list that cannot be opened yields no words and counts as zero.
  size_t count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "children");
    std::string pid;
    while (in >> pid) ++count;
  }
  return count;
}

// Handles events until every opener started so far has ended and its watch
// is gone, so that no watch outlives its case.
void WaitForOpenersToBeHandled() {
  // Gives up after ten seconds, so that an opener that hangs cannot stop the whole run.
  WaitUntil(GetTickCount() + 10000, [] { return UnreapedChildren() == 0; });
  // Handling events outside a running event loop does not carry out deleteLater() requests, so
  // they are carried out here explicitly.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Sets TAVLO_OPENER for one test.
class OpenerOverride {
 public:
  // The destructor removes the variable instead of bringing back an earlier value, so after a
  // nested override ends the outer one is gone as well.
  explicit OpenerOverride(const QString& program) { setenv("TAVLO_OPENER", program.toLocal8Bit().constData(), 1); }
  ~OpenerOverride() { unsetenv("TAVLO_OPENER"); }
};

// The opener is a script that records its argument count, first argument and working folder, one
// per line. The case then reads the record to see what was really passed.
TEST(OpenWithDesktop, PassesThePathAsOneArgumentWithoutAShell) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString record = QDir(dir.path()).filePath("record.txt");
  const QString opener = QDir(dir.path()).filePath("opener.sh");
  {
    QFile script(opener);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Written under a temporary name and then renamed, so once the record exists it is complete.
    // printf repeats its format for each of the three arguments.
    script.write(("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" \"$PWD\" > '" + record + ".tmp'\nmv '" +
                  record + ".tmp' '" + record + "'\n").toUtf8());
    // Closing writes out the buffered text before the script can be run.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  const OpenerOverride override(opener);
  const QString work = QDir(dir.path()).filePath(QString::fromUtf8("作業"));
  ASSERT_TRUE(QDir().mkpath(work));
  // Blanks, a semicolon, quotes and $(...) would make a shell split the name or run touch, which
  // would leave the HACKED files in the working folder.
  const std::string path = Sj("タイトル 1; touch HACKED $(touch HACKED2) \"q\".tvp");

  // The working folder written the Windows way, with backslashes.
  std::string workCp932 = FromQString(work);
  // Works byte by byte because '/' is never the second byte of a CP932 character. The way back
  // could not be done like this, as the backslash can be.
  std::replace(workCp932.begin(), workCp932.end(), '/', '\\');
  ASSERT_TRUE(OpenWithDesktop(path, workCp932));
  // Nothing wakes the loop when the file appears: look now and then.
  for (int tries = 0; tries < 1000 && !QFile::exists(record); ++tries)
    WaitUntil(static_cast<uint32_t>(GetTickCount() + 20));
  QFile result(record);
  ASSERT_TRUE(result.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(result.readAll()).split('\n');
  // The last newline adds an empty fourth entry, so at least three are asked for. ASSERT stops the
  // case before the indexing below could run past the end.
  ASSERT_GE(lines.size(), 3);
  EXPECT_EQ(lines[0], "1");
  // Relative to the program's folder, handed on absolute: the opener runs elsewhere.
  EXPECT_EQ(lines[1], QDir::current().absoluteFilePath(ToQString(path)));
  // Compared in canonical form, since the temporary folder may be reached through a symbolic link.
  EXPECT_EQ(QDir(lines[2]).canonicalPath(), QDir(work).canonicalPath());
  EXPECT_FALSE(QFile::exists(QDir(work).filePath("HACKED")));
  EXPECT_FALSE(QFile::exists(QDir(work).filePath("HACKED2")));
}

TEST(OpenWithDesktop, AnswersFalseWhenTheProgramCannotStart) {
  const OpenerOverride override("/nonexistent/opener");
  EXPECT_FALSE(OpenWithDesktop("a.tvp", "/"));
}

// Starting and succeeding are separate results. "false" starts, so the call answers true, and the
// box follows when it exits with an error; a missing program answers false and shows the box too;
// "true" shows none.
TEST(OpenWithDesktop, SaysSoInABoxWhenTheOpenerFailsOrCannotStart) {
  const std::string failure = Sj("開けません");
  const std::string expected =
      failure + "\n" + FromQString(QDir::current().absoluteFilePath("doc.txt"));
  struct TCase {
    const char* opener;
    bool started;
    bool box;
  };
  for (const TCase& c : {TCase{"false", true, true}, TCase{"/nonexistent/opener", false, true},
                         TCase{"true", true, false}}) {
    SCOPED_TRACE(c.opener);
    const OpenerOverride override(c.opener);
    test::BoxRecorder boxes;
    EXPECT_EQ(OpenWithDesktop("doc.txt", "", failure), c.started);
    if (c.box) {
      // The box comes when the opener has ended.
      WaitUntil(GetTickCount() + 10000, [&] { return !boxes.Texts().empty(); });
      // ASSERT, because the next line reads the first text.
      ASSERT_EQ(boxes.Texts().size(), 1u);
      EXPECT_EQ(boxes.Texts()[0], expected);
    } else {
      // A success ends the watch without a box; a second opener that fails
      // shows when the first one has been handled.
      WaitForOpenersToBeHandled();
      EXPECT_TRUE(boxes.Texts().empty());
      // Replaces the outer override. When it ends the variable is unset, which does no harm to
      // this round as no further opener is started in it.
      const OpenerOverride failing("false");
      ASSERT_TRUE(OpenWithDesktop("doc.txt", "", failure));
      WaitUntil(GetTickCount() + 10000, [&] { return !boxes.Texts().empty(); });
      // Exactly one box, so the opener that succeeded has not added one late.
      EXPECT_EQ(boxes.Texts().size(), 1u);
    }
    // Runs while the recorder still exists, so that no opener's end is handled after it has gone.
    WaitForOpenersToBeHandled();
  }
}

// Needs TAVLO_OPENER to be unset, as every OpenerOverride leaves it. The call counts as a success
// although nothing is opened, and the log holds the name in UTF-8.
TEST(OpenWithDesktop, UnattendedWithoutOpenerOnlyLogs) {
  SetUnattended(true);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(OpenWithDesktop(Sj("タイトル.tvp"), "/"));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[open] タイトル.tvp"), std::string::npos) << log;
}

}  // namespace
}  // namespace tavlo::platform
