#pragma once
// The kinds of sound file the front ends record.
#include <optional>
#include <string>

namespace runner {

enum class SoundFormat { kWav, kFlac, kOgg };

// The format a file name asks for by its extension (.wav, .flac, .ogg in
// any case), or none.
std::optional<SoundFormat> SoundFormatFor(const std::string& path);

}  // namespace runner
