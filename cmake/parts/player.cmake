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

# The player's tests run apart from the main suite, as the window's do: one
# of them plays in real time on a pseudo-terminal.
get_target_property(_tavren_test_sources tavren_tests SOURCES)
list(FILTER _tavren_test_sources EXCLUDE REGEX "/tests/player/")
set_property(TARGET tavren_tests PROPERTY SOURCES ${_tavren_test_sources})
file(GLOB TAVREN_PLAYER_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/player/*.cpp)
add_executable(tavren_player_tests ${TAVREN_PLAYER_TEST_SOURCES} ${CMAKE_SOURCE_DIR}/tests/test_machine.cpp)
target_link_libraries(tavren_player_tests PRIVATE tavren_content tavren_player tavren_s3m_writer util GTest::gtest
  GTest::gtest_main tavren_warnings)
target_compile_definitions(tavren_player_tests PRIVATE
  TAVREN_DATA_DIR="${TAVREN_DATA_DIR}" TAVREN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  TAVREN_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(tavren_player_tests tavren-play tavren_data_dir)
add_test(NAME player.units COMMAND tavren_player_tests --gtest_filter=PlayerScreen.*:PlayerSeek.*:PlayerRender.*)
add_test(NAME player.terminal COMMAND tavren_player_tests --gtest_filter=PlayerTerminal.*)
# Real time on a pseudo-terminal: CI leaves it out under the sanitizers.
set_tests_properties(player.terminal PROPERTIES LABELS realtime TIMEOUT 120)
