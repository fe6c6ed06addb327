#pragma once
// One PNG per song for looking at music one cannot hear: the spectrogram
// of the render's first 60 s, every channel's voice over the whole song,
// and the loudness curve. Colours and scales are fixed, so pictures of
// different songs compare side by side.
#include <string>

#include "tools/songstats/render_measures.h"
#include "tools/songstats/score_measures.h"
#include "tools/songstats/song_trace.h"

namespace songstats {

// `render` may be null: the picture then shows the channels only.
bool WriteSongPicture(const std::string& path, const SongTrace& trace, const ScoreMeasures& score, const Render* render, const std::string& title,
                      std::string& error);

}  // namespace songstats
