// The MIDI synthesizer library reached at run time: loaded by the first MIDI
// Open and kept for the rest of the process. The header is used for types
// and constants only; every call goes through the table.
#pragma once
#include <fluidsynth.h>

#include <string>

namespace tavlo::platform {

#define TAVLO_FLUID_FUNCTIONS(X)          \
  X(fluid_set_log_function)               \
  X(new_fluid_settings)                   \
  X(delete_fluid_settings)                \
  X(fluid_settings_setint)                \
  X(fluid_settings_setnum)                \
  X(fluid_settings_setstr)                \
  X(new_fluid_synth)                      \
  X(delete_fluid_synth)                   \
  X(fluid_synth_sfload)                   \
  X(fluid_synth_add_sfloader)             \
  X(new_fluid_defsfloader)                \
  X(delete_fluid_sfloader)                \
  X(fluid_sfloader_set_callbacks)         \
  X(fluid_synth_write_float)              \
  X(fluid_synth_get_active_voice_count)   \
  X(fluid_synth_system_reset)             \
  X(fluid_synth_all_sounds_off)           \
  X(new_fluid_player)                     \
  X(delete_fluid_player)                  \
  X(fluid_player_add_mem)                 \
  X(fluid_player_play)                    \
  X(fluid_player_stop)                    \
  X(fluid_player_seek)                    \
  X(fluid_player_get_status)              \
  X(fluid_player_get_current_tick)        \
  X(fluid_player_get_total_ticks)

struct FluidSynthApi {
#define TAVLO_FLUID_SLOT(name) decltype(&::name) name = nullptr;
  TAVLO_FLUID_FUNCTIONS(TAVLO_FLUID_SLOT)
#undef TAVLO_FLUID_SLOT
};

inline constexpr const char kFluidSynthLibraryName[] = "libfluidsynth.so.3";

// The table, or null with `error` naming the library or the missing
// function (ASCII). A failed load is tried again by the next call. UI
// thread only.
const FluidSynthApi* LoadFluidSynth(std::string& error);

}  // namespace tavlo::platform
