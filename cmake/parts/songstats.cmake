# tavren-songstats: measures and pictures of a song from a silent sequencer
# run and its render (a listening aid for the composer's work, not part of
# the program). libsndfile reads renders, libavutil's transforms make the
# spectrogram.
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(AVUTIL REQUIRED IMPORTED_TARGET libavutil)

add_library(tavren_songstats STATIC
  tools/songstats/song_trace.cpp tools/songstats/score_measures.cpp tools/songstats/render_measures.cpp
  tools/songstats/picture_canvas.cpp tools/songstats/song_picture.cpp)
target_include_directories(tavren_songstats PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tavren_songstats PUBLIC tavren_s3mtrace tavren_s3m_writer PRIVATE PkgConfig::SNDFILE PkgConfig::AVUTIL PNG::PNG tavren_warnings)

add_executable(tavren-songstats tools/songstats/songstats_main.cpp)
target_link_libraries(tavren-songstats PRIVATE tavren_songstats tavren_warnings)
set_target_properties(tavren-songstats PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

target_link_libraries(tavren_tests PRIVATE tavren_songstats PkgConfig::SNDFILE)
