# The tests' link to the composer. (Pictures of renders: tavren-songstats --png.)
target_link_libraries(tavren_tests PRIVATE tavren_composer)
