/*
 * Turns SDL scan codes and modifier bits into the runner's PC key caps and BIOS entries:
 * BiosKeyForPress drops Alt and GUI presses, finds the cap through KeyCapFor and passes it, with
 * ModifiersFrom's state, to runner::BiosKeyFor.
 */
#include "app/sdl/sdl_keys.h"

#include "app/runner/key_positions.h"

namespace sdl_front {

// SDL's scan codes are the USB HID usages of the positions.
const runner::KeyCap* KeyCapFor(SDL_Scancode scancode) {
    // Out-of-range codes are refused before the cast to a 16-bit usage.
    if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES) return nullptr;
    return runner::KeyCapAtUsage(static_cast<std::uint16_t>(scancode));
}

runner::KeyModifiers ModifiersFrom(Uint16 sdl_mod) {
    runner::KeyModifiers m;
    m.shift = (sdl_mod & KMOD_SHIFT) != 0;
    m.ctrl = (sdl_mod & KMOD_CTRL) != 0;
    m.caps_lock = (sdl_mod & KMOD_CAPS) != 0;
    m.num_lock = (sdl_mod & KMOD_NUM) != 0;
    return m;
}

std::optional<runner::BiosKey> BiosKeyForPress(SDL_Scancode scancode, Uint16 sdl_mod) {
    if (sdl_mod & (KMOD_ALT | KMOD_GUI)) return std::nullopt;
    const runner::KeyCap* cap = KeyCapFor(scancode);
    if (!cap) return std::nullopt;
    return runner::BiosKeyFor(*cap, ModifiersFrom(sdl_mod));
}

}  // namespace sdl_front
