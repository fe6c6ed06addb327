# tavren-play: S3M files through the music library on the emulated PC.
add_executable(tavren-play app/tavren_play_main.cpp)
# The runner's session can also run the disk, so the disk's content comes along.
target_link_libraries(tavren-play PRIVATE tavren_content tavren_runner tavren_warnings)
set_target_properties(tavren-play PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_dependencies(tavren-play tavren_data_dir)
if(TARGET tavren_tests)
  add_dependencies(tavren_tests tavren-play)
endif()
