#pragma once
// What the C++ side asks of the page (page/library.js puts these into the
// module; page/tavren.js does the work).
#include <cstdint>

extern "C" {
// The picture changed in rows first..last: RGBA bytes, width x height.
void tavren_page_picture(const std::uint8_t* rgba, int width, int height, int first, int last);
// The first picture is up: show "click to start" over it.
void tavren_page_ready();
// 1 once the visitor clicked to start.
int tavren_page_started();
// The clock the machine is paced against, in milliseconds: the audio
// context's when there is one, else the page's.
double tavren_page_clock_ms();
// The audio context's sample rate; 0 while there is none.
int tavren_page_output_rate();
// Interleaved stereo floats for the audio worklet.
void tavren_page_audio(const float* stereo, int frames);
// The machine starts again from now after falling far behind (a hidden
// tab): the worklet forgets the silence it played meanwhile.
void tavren_page_audio_resync();
// Test mode: the emulated picture (0x00RRGGBB) at virtual time `ms`, and
// the card's output as it came.
void tavren_page_test_shot(double ms, const std::uint32_t* pixels, int width, int height);
void tavren_page_test_sound(int rate_hz, int channels, const std::int16_t* samples, int frames);
// A key from the visitor's keyboard went into the BIOS buffer.
void tavren_page_key_typed(int scan_code, int character);
// The run is over: how it ended ("exit", "until", "halt: ...", "error: ...").
void tavren_page_ended(const char* how);
}
