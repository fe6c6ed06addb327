#pragma once
// The S3M loader's internal steps (MusLoadModule is in music/music.h).
#include <cstdint>

#include "music/music.h"

// On the open file: 1 when bytes 44..47 are "SCRM", else 0 (also when the
// seek or the read fails, or the file is too short). Leaves the position at 0.
std::uint8_t IsS3mFile();
// Fills the record from its image's header.
void ReadModuleHeader(ModuleRecord* module);
// Card memory all samples of the module take.
std::uint32_t CountCardBytes(const ModuleRecord* module);
// True when the header and the tables after the order list lie inside the
// image, so that every later read of them is safe.
bool ModuleTablesFit(const ModuleRecord* module);
