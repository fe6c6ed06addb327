# The presentation's tests pack, crunch and check content with the same
# tools the build uses.
target_link_libraries(tavren_tests PRIVATE tavren_content_tools)
if(TARGET tavren_bench)
  target_link_libraries(tavren_bench PRIVATE tavren_content_tools)
endif()
