#pragma once
// Loads an S3M file as the disk loads a song and plays it on one card of
// the process's power-cycled emulated PC (that card alone in it) for a
// stretch of virtual time, then stops, frees and shuts the library down.
// Shared by the module fuzz harness and the bad-module tests.
#include <cstdint>
#include <filesystem>
#include <string>

#include "pc/audio_sink.h"
#include "pc/virtual_time.h"

namespace fuzz {

struct ModulePlay {
    bool loaded = false;
    bool started = false;
    bool clean_end = false;  // the run came back by itself (no halt, no power-off)
    std::string why;         // when not clean_end
    // GUS memory in use once the card is set up (its silent bytes), and again
    // after the module was freed.
    std::uint32_t card_used_at_init = 0, card_used_after_free = 0;
    std::uint32_t low_free_before = 0, low_free_after = 0;    // pool levels around the whole run
    std::uint32_t high_free_before = 0, high_free_after = 0;
};

// `card`: CardGus or CardSb. `sound`, when given, hears the card's output.
ModulePlay PlayModuleOnCard(std::uint8_t card, const std::filesystem::path& file, pc::VirtualTime play_time,
                            pc::AudioSink* sound = nullptr);

}  // namespace fuzz
