/*
 * Reads text aloud through one shared speech object when TAVLO_HAVE_SPEECH is defined. Otherwise
 * the same functions exist as stubs, so callers need no condition of their own. Speak and
 * StopSpeaking do nothing when Speaker returns null.
 */
#include "player/windows/Speech.h"

#include "platform/Cp932.h"
#include "platform/qt/QtText.h"

#ifdef TAVLO_HAVE_SPEECH
#include <QCoreApplication>
#include <QPointer>
#include <QTextToSpeech>

namespace tavlo::player {
namespace {

// One speaker for the program, made at the first use, owned by the application.
QTextToSpeech* Speaker() {
  // Turns null by itself when the application deletes the speaker, so no dangling pointer is
  // returned.
  static QPointer<QTextToSpeech> speaker;
  if (speaker) return speaker;
  // The failure is not remembered; the next call looks for an engine again.
  if (QTextToSpeech::availableEngines().isEmpty() || !QCoreApplication::instance()) return nullptr;
  speaker = new QTextToSpeech(QCoreApplication::instance());
  return speaker;
}

}  // namespace

// The note is written only when the answer is false.
bool SpeechAvailable(std::string* note) {
  if (!QTextToSpeech::availableEngines().isEmpty()) return true;
  if (note) *note = platform::Sj("読み上げの仕組みが見つかりません");
  return false;
}

void Speak(const std::string& cp932Text) {
  if (cp932Text.empty()) return;
  if (QTextToSpeech* speaker = Speaker()) {
    speaker->stop();
    speaker->say(platform::ToQString(cp932Text));
  }
}

void StopSpeaking() {
  if (QTextToSpeech* speaker = Speaker()) speaker->stop();
}

}  // namespace tavlo::player

#else  // built without the speech module

namespace tavlo::player {

bool SpeechAvailable(std::string* note) {
  if (note) *note = platform::Sj("読み上げの仕組みなしで作られています");
  return false;
}
void Speak(const std::string&) {}
void StopSpeaking() {}

}  // namespace tavlo::player

#endif
