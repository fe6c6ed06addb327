#pragma once
// The two farewell screens in text mode.
#include <cstdint>

void ShowFarewell();
// Decodes one crunched text screen (colour codes, new lines, runs) into
// text memory from `destination` on; nothing is written past text memory.
void DrawCrunchedScreen(const std::uint8_t* source, std::uint32_t length, std::uint8_t* destination);
