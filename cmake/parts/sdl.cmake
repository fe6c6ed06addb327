# The desktop front end: SDL2 window, sound and keys. Only app/sdl/ sees SDL.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(SAMPLERATE REQUIRED IMPORTED_TARGET samplerate)

file(GLOB TAVREN_SDL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/sdl/*.cpp)
add_library(tavren_sdl STATIC ${TAVREN_SDL_SOURCES})
target_include_directories(tavren_sdl PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tavren_sdl PUBLIC tavren_runner PkgConfig::SDL2 PkgConfig::SAMPLERATE PRIVATE tavren_warnings)
target_link_libraries(tavren PRIVATE tavren_sdl)

# The window's tests run apart from the main suite: most need an X server
# (tests/sdl/with_xvfb.sh starts one) and SDL's dummy sound driver.
get_target_property(_tavren_test_sources tavren_tests SOURCES)
list(FILTER _tavren_test_sources EXCLUDE REGEX "/tests/sdl/")
set_property(TARGET tavren_tests PROPERTY SOURCES ${_tavren_test_sources})

file(GLOB TAVREN_SDL_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/sdl/*.cpp)
add_executable(tavren_sdl_tests ${TAVREN_SDL_TEST_SOURCES} ${CMAKE_SOURCE_DIR}/tests/test_machine.cpp)
target_link_libraries(tavren_sdl_tests PRIVATE tavren_content tavren_sdl GTest::gtest GTest::gtest_main tavren_warnings)
target_compile_definitions(tavren_sdl_tests PRIVATE
  TAVREN_DATA_DIR="${TAVREN_DATA_DIR}" TAVREN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  TAVREN_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(tavren_sdl_tests tavren_data_dir)

set(_xvfb ${CMAKE_SOURCE_DIR}/tests/sdl/with_xvfb.sh)
add_test(NAME sdl.keys COMMAND tavren_sdl_tests --gtest_filter=SdlKeys.*:WallPacer.*)
add_test(NAME sdl.window COMMAND ${_xvfb} $<TARGET_FILE:tavren_sdl_tests> --gtest_filter=SdlWindow.*:SdlAudioGaps.*)
add_test(NAME sdl.no_display COMMAND tavren_sdl_tests --gtest_filter=SdlNoDisplay.*)
# Sixty seconds of real time: cheap in CPU, but CI may want it once only.
add_test(NAME sdl.audio_pacing COMMAND ${_xvfb} $<TARGET_FILE:tavren_sdl_tests> --gtest_filter=SdlAudioPacing.*)
set_tests_properties(sdl.window sdl.audio_pacing PROPERTIES SKIP_RETURN_CODE 77)
set_tests_properties(sdl.audio_pacing PROPERTIES LABELS realtime TIMEOUT 300)

# The synthetic load for bench/sdl_cpu.sh.
add_executable(tavren_sdl_load ${CMAKE_SOURCE_DIR}/bench/sdl/sdl_load.cpp)
target_link_libraries(tavren_sdl_load PRIVATE tavren_content tavren_sdl tavren_warnings)
target_compile_definitions(tavren_sdl_load PRIVATE TAVREN_LOAD_DATA_DIR="${TAVREN_DATA_DIR}")
add_dependencies(tavren_sdl_load tavren_data_dir)

# Under the sanitizers: the software renderer (a GL driver unloaded at exit
# leaves allocations LeakSanitizer cannot name) and the desktop libraries'
# own lifetime allocations set aside.
if(TAVREN_SANITIZE)
  set_tests_properties(sdl.window sdl.audio_pacing PROPERTIES ENVIRONMENT
    "SDL_RENDER_DRIVER=software;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/sdl/lsan.supp")
endif()
