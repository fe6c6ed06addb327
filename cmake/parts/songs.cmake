# Listening aids for the songs (not part of the program): a picture of a
# render, and the tests' link to the composer.
add_executable(tavren_wavpic tools/wavpic/wavpic_main.cpp)
target_link_libraries(tavren_wavpic PRIVATE PNG::PNG tavren_warnings)
target_link_libraries(tavren_tests PRIVATE tavren_composer)
