# The web front end's parts that are plain C++ (the page's address, the
# resampler) are tested natively with the main suite; the page itself is
# built with emscripten (app/web/CMakeLists.txt) and tested in headless
# Chromium by tests/web/web_test.mjs.
target_sources(tavren_tests PRIVATE ${CMAKE_SOURCE_DIR}/app/web/web_settings.cpp ${CMAKE_SOURCE_DIR}/app/web/resampler.cpp)
