# The music library's tools: s3mtrace (sequencer trace and song length) and
# its run loop, which the tests and the cross-check share.
add_library(tavren_s3mtrace STATIC tools/s3mtrace/trace_run.cpp)
target_include_directories(tavren_s3mtrace PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tavren_s3mtrace PUBLIC tavren_runner PRIVATE tavren_warnings)

add_executable(s3mtrace tools/s3mtrace/main.cpp)
target_link_libraries(s3mtrace PRIVATE tavren_s3mtrace tavren_warnings)
set_target_properties(s3mtrace PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

target_link_libraries(tavren_tests PRIVATE tavren_s3mtrace)
target_compile_definitions(tavren_tests PRIVATE TAVREN_CORPUS_DIR="/work/shared/corpus")
