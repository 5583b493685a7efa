// Reading aloud through the platform's speech engine, when there is one.
#pragma once
#include <string>

namespace tavlo::player {

// Whether a speech engine is there; `note` says why not when there is none.
bool SpeechAvailable(std::string* note = nullptr);
// Reads a text (CP932) aloud, cutting short what is being read.
void Speak(const std::string& cp932Text);
void StopSpeaking();

}  // namespace tavlo::player
