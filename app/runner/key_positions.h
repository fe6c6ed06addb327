#pragma once
// Where each key of a US PC keyboard sits, by the USB HID usage of that
// position (keyboard page 07h). Desktop toolkits and browsers both name
// keys by position this way: SDL's scan codes are the usage numbers, a
// browser's KeyboardEvent.code is the usage's name. So a front end finds
// the PC key cap under the key that was pressed whatever the layout.
#include <cstdint>
#include <string_view>

#include "app/runner/key_names.h"

namespace runner {

// The PC key cap at this HID usage; null for keys the PC has no entry
// for (modifiers, F11, F12, Pause and the like).
const KeyCap* KeyCapAtUsage(std::uint16_t usage);
// The same by the browser's name of the position ("KeyA", "ArrowUp").
const KeyCap* KeyCapAtCode(std::string_view code);

}  // namespace runner
