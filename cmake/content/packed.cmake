# The disk's own content: the packed data file (palette, pictures and font,
# painted and packed by make_packed), the texts (make_texts, with each
# song's channel count and playing time measured from the built songs) and
# the two farewell screens (make_farewell). The generated headers give the
# program the packed lengths, the text streams and the screens' bytes.
file(GLOB TAVREN_PAINT_SOURCES CONFIGURE_DEPENDS tools/paint/*.cpp)
add_library(tavren_content_tools STATIC tools/content/lzhuf_encoder.cpp tools/content/crunch.cpp ${TAVREN_PAINT_SOURCES})
target_include_directories(tavren_content_tools PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tavren_content_tools PUBLIC tavren_cp437 PRIVATE tavren_warnings)

set(TAVREN_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)

# --- tavrdata.pkd -----------------------------------------------------------
add_executable(make_packed tools/make_packed.cpp)
target_link_libraries(make_packed PRIVATE tavren_content_tools PNG::PNG tavren_warnings)
set(TAVREN_PACKED_HEADER ${TAVREN_GENERATED_DIR}/packed_chunks.h)
add_custom_command(OUTPUT ${TAVREN_PACKED_FILE} ${TAVREN_PACKED_HEADER}
  COMMAND make_packed ${CMAKE_SOURCE_DIR}/content ${TAVREN_PACKED_FILE} ${TAVREN_PACKED_HEADER}
  DEPENDS make_packed ${CMAKE_SOURCE_DIR}/content/font.txt ${CMAKE_SOURCE_DIR}/content/art/logo.txt
  COMMENT "Painting and packing the pictures and the font")

# --- song notes and texts ------------------------------------------------------
set(TAVREN_SONG_NOTES ${TAVREN_GENERATED_DIR}/song_notes.txt)
add_executable(song_length_estimate tools/song_length_estimate.cpp)
target_link_libraries(song_length_estimate PRIVATE tavren_warnings)
# The notes come from the sequencer's own measurement (s3mtrace) where the
# music library's tools are built, else from the header-only estimate. The
# choice waits until every part of the build has declared its targets.
function(tavren_song_notes_rule)
  if(TARGET s3mtrace)
    set(tool s3mtrace)
    set(option --length)
  else()
    set(tool song_length_estimate)
    set(option "")
  endif()
  string(REPLACE ";" "|" songs "${TAVREN_SONG_FILES}")
  add_custom_command(OUTPUT ${TAVREN_SONG_NOTES}
    COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:${tool}> "-DOPTION=${option}" "-DSONGS=${songs}"
            -DOUT=${TAVREN_SONG_NOTES} -P ${CMAKE_SOURCE_DIR}/cmake/content/song_notes.cmake
    DEPENDS ${tool} ${TAVREN_SONG_FILES} ${CMAKE_SOURCE_DIR}/cmake/content/song_notes.cmake
    COMMENT "Measuring the songs for their notes" VERBATIM)
endfunction()
cmake_language(DEFER CALL tavren_song_notes_rule)

add_executable(make_texts tools/make_texts.cpp)
target_link_libraries(make_texts PRIVATE tavren_content_tools tavren_warnings)
set(TAVREN_TEXTS_HEADER ${TAVREN_GENERATED_DIR}/texts_data.h)
add_custom_command(OUTPUT ${TAVREN_TEXTS_HEADER}
  COMMAND make_texts ${CMAKE_SOURCE_DIR}/content/texts.txt ${TAVREN_SONG_NOTES} ${TAVREN_TEXTS_HEADER}
  DEPENDS make_texts ${CMAKE_SOURCE_DIR}/content/texts.txt ${TAVREN_SONG_NOTES}
  COMMENT "Checking and writing the texts")

# --- farewell screens ------------------------------------------------------------
add_executable(make_farewell tools/make_farewell.cpp)
target_link_libraries(make_farewell PRIVATE tavren_content_tools tavren_warnings)
set(TAVREN_FAREWELL_HEADER ${TAVREN_GENERATED_DIR}/farewell_screens_data.h)
set(TAVREN_FAREWELL_SOURCES ${CMAKE_SOURCE_DIR}/content/farewell/screen1.txt ${CMAKE_SOURCE_DIR}/content/farewell/screen2.txt)
add_custom_command(OUTPUT ${TAVREN_FAREWELL_HEADER}
  COMMAND make_farewell ${TAVREN_FAREWELL_SOURCES} ${TAVREN_FAREWELL_HEADER}
  DEPENDS make_farewell ${TAVREN_FAREWELL_SOURCES}
  COMMENT "Crunching the farewell screens")

# The unpacker in the core library needs only the packed lengths; the texts
# (measured with tools that link the core) belong to the content objects.
add_custom_target(tavren_packed_header DEPENDS ${TAVREN_PACKED_HEADER})
add_dependencies(tavren_core tavren_packed_header)
add_custom_target(tavren_generated_content DEPENDS ${TAVREN_TEXTS_HEADER} ${TAVREN_FAREWELL_HEADER})
# (tavren_content waits for tavren_generated_content: see CMakeLists.txt)
