# Fuzz harnesses (fuzz/): each harness's LLVMFuzzerTestOneInput is built
# twice. In every build, a replay driver runs the kept inputs of
# fuzz/regressions/<harness>/ as ctest tests (so the sanitizer build checks
# them too). With clang and TAVREN_FUZZ=ON, a libFuzzer target fuzz_<harness>
# as well; the whole build is then instrumented for coverage, ASan and UBSan:
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DTAVREN_FUZZ=ON
#   cmake --build build-fuzz --target tavren_fuzzers
option(TAVREN_FUZZ "Build the libFuzzer harnesses (clang only)" OFF)

set(TAVREN_FUZZ_HARNESSES s3m_play s3m_sequence lzhuf crunched_screen command_line card_environment score soundfont)
set(TAVREN_FUZZ_LIBS_s3m_play tavren_runner)
set(TAVREN_FUZZ_LIBS_s3m_sequence tavren_runner)
set(TAVREN_FUZZ_LIBS_lzhuf tavren_content tavren_runner)
set(TAVREN_FUZZ_LIBS_crunched_screen tavren_content tavren_runner)
set(TAVREN_FUZZ_LIBS_command_line tavren_content tavren_runner)
set(TAVREN_FUZZ_LIBS_card_environment tavren_runner)
set(TAVREN_FUZZ_LIBS_score tavren_composer)
set(TAVREN_FUZZ_LIBS_soundfont tavren_instruments)
# Kept inputs of another harness that this one replays too: every module
# that ever broke the player is a hard case for the loader and sequencer.
set(TAVREN_FUZZ_ALSO_REPLAY_s3m_sequence ${CMAKE_SOURCE_DIR}/fuzz/regressions/s3m_play)

add_library(tavren_fuzz_support STATIC fuzz/fuzz_input.cpp fuzz/module_play.cpp fuzz/reused_machine.cpp)
target_include_directories(tavren_fuzz_support PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tavren_fuzz_support PUBLIC tavren_runner PRIVATE tavren_warnings)
target_link_libraries(tavren_tests PRIVATE tavren_fuzz_support)

set(TAVREN_FUZZ_ENABLED OFF)
if(TAVREN_FUZZ)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(TAVREN_FUZZ_ENABLED ON)
    # Coverage for libFuzzer on every target of this build; these flags are
    # read when the build is generated, so they reach the targets above too.
    string(APPEND CMAKE_CXX_FLAGS " -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer")
    string(APPEND CMAKE_EXE_LINKER_FLAGS " -fsanitize=address,undefined")
    # The emulated PC is the harnesses' test bench, not their target: its
    # branches still count as coverage, but its comparisons and indirect
    # calls (clock times and device callbacks on every port access) would
    # only fill libFuzzer's tables with noise, at more than half the cost of
    # a module run.
    set_source_files_properties(${TAVREN_PC_SOURCES} PROPERTIES COMPILE_OPTIONS "-fno-sanitize-coverage=trace-cmp,indirect-calls")
    add_custom_target(tavren_fuzzers)
  else()
    message(WARNING "TAVREN_FUZZ needs clang; only the replay drivers are built")
  endif()
endif()

foreach(harness IN LISTS TAVREN_FUZZ_HARNESSES)
  add_executable(fuzz_replay_${harness} fuzz/${harness}_fuzz.cpp fuzz/replay_main.cpp)
  target_link_libraries(fuzz_replay_${harness} PRIVATE tavren_fuzz_support ${TAVREN_FUZZ_LIBS_${harness}} tavren_warnings)
  add_test(NAME FuzzReplay.${harness} COMMAND fuzz_replay_${harness} ${CMAKE_SOURCE_DIR}/fuzz/regressions/${harness}
    ${TAVREN_FUZZ_ALSO_REPLAY_${harness}})
  set_tests_properties(FuzzReplay.${harness} PROPERTIES TIMEOUT 300)
  if(TAVREN_FUZZ_ENABLED)
    add_executable(fuzz_${harness} fuzz/${harness}_fuzz.cpp)
    target_link_libraries(fuzz_${harness} PRIVATE tavren_fuzz_support ${TAVREN_FUZZ_LIBS_${harness}} tavren_warnings)
    target_link_options(fuzz_${harness} PRIVATE -fsanitize=fuzzer)
    set_target_properties(fuzz_${harness} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_dependencies(tavren_fuzzers fuzz_${harness})
  endif()
endforeach()

# The soak observer (scripts/soak.sh runs it on each card).
add_executable(tavren_soak tools/soak/soak_main.cpp)
target_link_libraries(tavren_soak PRIVATE tavren_content tavren_runner tavren_warnings)
set_target_properties(tavren_soak PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_dependencies(tavren_soak tavren_data_dir)
