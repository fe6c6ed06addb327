# The music library's tools: s3mtrace (sequencer trace and song length) and
# its run loop, which the tests and the cross-check share.
add_library(tavren_s3mtrace STATIC tools/s3mtrace/trace_run.cpp)
target_include_directories(tavren_s3mtrace PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tavren_s3mtrace PUBLIC tavren_runner PRIVATE tavren_warnings)

add_executable(s3mtrace tools/s3mtrace/main.cpp)
target_link_libraries(s3mtrace PRIVATE tavren_s3mtrace tavren_warnings)
set_target_properties(s3mtrace PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The shared S3M corpus is read where it lies, never copied into the project;
# tests that need it skip when it is absent.
set(TAVREN_CORPUS_DIR /work/shared/corpus CACHE PATH "Directory of the shared module corpus")
target_link_libraries(tavren_tests PRIVATE tavren_s3mtrace)
target_compile_definitions(tavren_tests PRIVATE TAVREN_CORPUS_DIR="${TAVREN_CORPUS_DIR}")

# The cross-check against a general-purpose player. libopenmpt is linked
# here only, never into the program.
pkg_check_modules(LIBOPENMPT IMPORTED_TARGET libopenmpt)
if(LIBOPENMPT_FOUND)
  add_executable(s3m_crosscheck tools/s3mtrace/crosscheck.cpp)
  target_link_libraries(s3m_crosscheck PRIVATE tavren_s3mtrace PkgConfig::LIBOPENMPT tavren_warnings)
  add_test(NAME MusicCrossCheck.CorpusSongs COMMAND s3m_crosscheck ${TAVREN_CORPUS_DIR}/s3m/songs)
  add_test(NAME MusicCrossCheck.CorpusTestModules COMMAND s3m_crosscheck ${TAVREN_CORPUS_DIR}/s3m/tests)
  set_tests_properties(MusicCrossCheck.CorpusSongs MusicCrossCheck.CorpusTestModules PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900)
endif()

if(TARGET tavren_bench)
  target_compile_definitions(tavren_bench PRIVATE TAVREN_CORPUS_DIR="${TAVREN_CORPUS_DIR}")
endif()
add_dependencies(tavren_tests s3mtrace)
