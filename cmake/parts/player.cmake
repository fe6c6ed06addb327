# tavren-play: S3M files through the music library on the emulated PC, live
# on the sound device with a terminal screen, or rendered to a file.
file(GLOB TAVREN_PLAYER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/player/*.cpp)
add_library(tavren_player STATIC ${TAVREN_PLAYER_SOURCES})
target_include_directories(tavren_player PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tavren_player PUBLIC tavren_sdl PRIVATE tavren_warnings)

add_executable(tavren-play app/tavren_play_main.cpp)
# The runner's session can also run the disk, so the disk's content comes along.
target_link_libraries(tavren-play PRIVATE tavren_content tavren_player tavren_warnings)
set_target_properties(tavren-play PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_dependencies(tavren-play tavren_data_dir)
if(TARGET tavren_tests)
  add_dependencies(tavren_tests tavren-play)
endif()
