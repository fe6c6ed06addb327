#pragma once
// Physical keys of the desktop's keyboard as the keys of a US PC keyboard:
// the key's position counts, not the desktop's layout, as a DOS machine
// with a US keyboard driver would see it.
#include <SDL.h>

#include <optional>

#include "app/runner/key_names.h"

namespace sdl_front {

// The PC key cap at this position; null for keys the PC has no entry for
// (modifiers, F11, F12, Pause and the like).
const runner::KeyCap* KeyCapFor(SDL_Scancode scancode);
// Modifier and lock state as the BIOS would hold it.
runner::KeyModifiers ModifiersFrom(Uint16 sdl_mod);
// The BIOS keyboard-buffer entry for a key press; nullopt when the BIOS
// stores nothing (an unknown key, a Ctrl combination without a code, any
// Alt combination: Alt belongs to the window's own keys).
std::optional<runner::BiosKey> BiosKeyForPress(SDL_Scancode scancode, Uint16 sdl_mod);

}  // namespace sdl_front
