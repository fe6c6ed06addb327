# The six songs: the composer reads each score in content/songs and writes its
# module into the data directory. The instrument maker renders the samples.
file(GLOB TAVREN_INSTRUMENT_SOURCES CONFIGURE_DEPENDS tools/instruments/*.cpp)
list(FILTER TAVREN_INSTRUMENT_SOURCES EXCLUDE REGEX "_main\\.cpp$")
add_library(tavren_instruments STATIC ${TAVREN_INSTRUMENT_SOURCES})
target_include_directories(tavren_instruments PUBLIC ${CMAKE_SOURCE_DIR})
pkg_check_modules(SAMPLERATE REQUIRED IMPORTED_TARGET samplerate)
target_link_libraries(tavren_instruments PRIVATE PkgConfig::SAMPLERATE tavren_warnings)

file(GLOB TAVREN_COMPOSER_SOURCES CONFIGURE_DEPENDS tools/composer/*.cpp)
list(FILTER TAVREN_COMPOSER_SOURCES EXCLUDE REGEX "_main\\.cpp$")
add_library(tavren_composer STATIC ${TAVREN_COMPOSER_SOURCES})
target_include_directories(tavren_composer PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tavren_composer PUBLIC tavren_instruments tavren_s3m_writer PRIVATE tavren_warnings)

add_executable(tavren_compose tools/composer/compose_main.cpp)
target_link_libraries(tavren_compose PRIVATE tavren_composer tavren_warnings)

# Score files in song order, one for each name in TAVREN_SONG_FILES.
set(TAVREN_SONG_SCORES
  ${CMAKE_SOURCE_DIR}/content/songs/amber_road.score ${CMAKE_SOURCE_DIR}/content/songs/cold_signal.score
  ${CMAKE_SOURCE_DIR}/content/songs/moonwake.score ${CMAKE_SOURCE_DIR}/content/songs/fever_glass.score
  ${CMAKE_SOURCE_DIR}/content/songs/red_and_grey.score ${CMAKE_SOURCE_DIR}/content/songs/salt_and_honey.score)
# Sampled instruments come from this SoundFont (TAVREN_SOUNDFONT overrides it
# at build time): a new set rebuilds the songs.
set(TAVREN_SOUNDFONT_FILE /usr/share/sounds/sf2/FluidR3_GM.sf2)
if(DEFINED ENV{TAVREN_SOUNDFONT})
  set(TAVREN_SOUNDFONT_FILE $ENV{TAVREN_SOUNDFONT})
endif()
set(TAVREN_SONG_DEPENDS)
if(EXISTS ${TAVREN_SOUNDFONT_FILE})
  set(TAVREN_SONG_DEPENDS ${TAVREN_SOUNDFONT_FILE})
endif()
foreach(score song IN ZIP_LISTS TAVREN_SONG_SCORES TAVREN_SONG_FILES)
  get_filename_component(song_name ${song} NAME)
  add_custom_command(OUTPUT ${song}
    COMMAND ${CMAKE_COMMAND} -E env TAVREN_SOUNDFONT=${TAVREN_SOUNDFONT_FILE} $<TARGET_FILE:tavren_compose> ${score} ${song}
    DEPENDS tavren_compose ${score} ${TAVREN_SONG_DEPENDS}
    COMMENT "Composing ${song_name}")
endforeach()

# Makes one instrument from a recipe line and tells what came out (for score writers).
add_executable(tavren_instrument tools/instruments/instrument_main.cpp)
target_link_libraries(tavren_instrument PRIVATE tavren_instruments tavren_warnings)

# One target composes the songs; the targets that read them (the data
# directory, and the texts that quote each song's length) wait for it.
# Listed in two independent targets, the rules would run twice at once under
# a parallel make, and one could read a song while the other still writes it.
add_custom_target(tavren_songs DEPENDS ${TAVREN_SONG_FILES})
function(tavren_songs_first)
  foreach(target tavren_data_dir tavren_generated_content)
    if(TARGET ${target})
      add_dependencies(${target} tavren_songs)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL tavren_songs_first)
